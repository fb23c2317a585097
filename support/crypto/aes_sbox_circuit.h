// The AES S-box as a Boolean circuit over bit-planes: planes[i] holds bit i (0 the lowest) of every
// byte being substituted, one byte per bit position of the plane, so one pass substitutes as many
// bytes as a plane has bits. Only AND and XOR on whole planes: no table and no branch depends on
// the bytes. The gates are Boyar and Peralta's depth-16 circuit ("A depth-16 circuit for the AES
// S-box", 2011): 34 AND and 94 XOR.
//
// Internal to the AES files. The template sits in an unnamed namespace on purpose: the bit-sliced
// core is compiled once per instruction set, and each file must keep the copy compiled for it.
#pragma once

namespace aes_circuit {
namespace {

// Replaces each byte b held in `planes` by S(b) XOR 0x63. The constant 0x63 of the affine step is
// left to the caller: here it would cost four NOT gates per pass, while the bit-sliced core folds
// it into its round keys and the key expansion adds it once.
template <typename Plane>
inline void SubBytesWithoutConstant(Plane planes[8]) {
  // The circuit numbers bits from the top: u0 is bit 7.
  const Plane u0 = planes[7], u1 = planes[6], u2 = planes[5], u3 = planes[4];
  const Plane u4 = planes[3], u5 = planes[2], u6 = planes[1], u7 = planes[0];

  // Top linear layer.
  const Plane t1 = u0 ^ u3, t2 = u0 ^ u5, t3 = u0 ^ u6, t4 = u3 ^ u5, t5 = u4 ^ u6;
  const Plane t6 = t1 ^ t5, t7 = u1 ^ u2, t8 = u7 ^ t6, t9 = u7 ^ t7, t10 = t6 ^ t7;
  const Plane t11 = u1 ^ u5, t12 = u2 ^ u5, t13 = t3 ^ t4, t14 = t6 ^ t11, t15 = t5 ^ t11;
  const Plane t16 = t5 ^ t12, t17 = t9 ^ t16, t18 = u3 ^ u7, t19 = t7 ^ t18, t20 = t1 ^ t19;
  const Plane t21 = u6 ^ u7, t22 = t7 ^ t21, t23 = t2 ^ t22, t24 = t2 ^ t10, t25 = t20 ^ t17;
  const Plane t26 = t3 ^ t16, t27 = t1 ^ t12;

  // Shared non-linear middle: the inversion in GF(2^8).
  const Plane m1 = t13 & t6, m2 = t23 & t8, m3 = t14 ^ m1, m4 = t19 & u7, m5 = m4 ^ m1;
  const Plane m6 = t3 & t16, m7 = t22 & t9, m8 = t26 ^ m6, m9 = t20 & t17, m10 = m9 ^ m6;
  const Plane m11 = t1 & t15, m12 = t4 & t27, m13 = m12 ^ m11, m14 = t2 & t10, m15 = m14 ^ m11;
  const Plane m16 = m3 ^ m2, m17 = m5 ^ t24, m18 = m8 ^ m7, m19 = m10 ^ m15, m20 = m16 ^ m13;
  const Plane m21 = m17 ^ m15, m22 = m18 ^ m13, m23 = m19 ^ t25, m24 = m22 ^ m23;
  const Plane m25 = m22 & m20, m26 = m21 ^ m25, m27 = m20 ^ m21, m28 = m23 ^ m25;
  const Plane m29 = m28 & m27, m30 = m26 & m24, m31 = m20 & m23, m32 = m27 & m31;
  const Plane m33 = m27 ^ m25, m34 = m21 & m22, m35 = m24 & m34, m36 = m24 ^ m25;
  const Plane m37 = m21 ^ m29, m38 = m32 ^ m33, m39 = m23 ^ m30, m40 = m35 ^ m36;
  const Plane m41 = m38 ^ m40, m42 = m37 ^ m39, m43 = m37 ^ m38, m44 = m39 ^ m40;
  const Plane m45 = m42 ^ m41;
  const Plane m46 = m44 & t6, m47 = m40 & t8, m48 = m39 & u7, m49 = m43 & t16, m50 = m38 & t9;
  const Plane m51 = m37 & t17, m52 = m42 & t15, m53 = m45 & t27, m54 = m41 & t10;
  const Plane m55 = m44 & t13, m56 = m40 & t23, m57 = m39 & t19, m58 = m43 & t3;
  const Plane m59 = m38 & t22, m60 = m37 & t20, m61 = m42 & t1, m62 = m45 & t4, m63 = m41 & t2;

  // Bottom linear layer.
  const Plane l0 = m61 ^ m62, l1 = m50 ^ m56, l2 = m46 ^ m48, l3 = m47 ^ m55, l4 = m54 ^ m58;
  const Plane l5 = m49 ^ m61, l6 = m62 ^ l5, l7 = m46 ^ l3, l8 = m51 ^ m59, l9 = m52 ^ m53;
  const Plane l10 = m53 ^ l4, l11 = m60 ^ l2, l12 = m48 ^ m51, l13 = m50 ^ l0, l14 = m52 ^ m61;
  const Plane l15 = m55 ^ l1, l16 = m56 ^ l0, l17 = m57 ^ l1, l18 = m58 ^ l8, l19 = m63 ^ l4;
  const Plane l20 = l0 ^ l1, l21 = l1 ^ l7, l22 = l3 ^ l12, l23 = l18 ^ l2, l24 = l15 ^ l9;
  const Plane l25 = l6 ^ l10, l26 = l7 ^ l9, l27 = l8 ^ l10, l28 = l11 ^ l14, l29 = l11 ^ l17;

  planes[7] = l6 ^ l24;
  planes[6] = l16 ^ l26;
  planes[5] = l19 ^ l28;
  planes[4] = l6 ^ l21;
  planes[3] = l20 ^ l22;
  planes[2] = l25 ^ l29;
  planes[1] = l13 ^ l27;
  planes[0] = l6 ^ l23;
}

}  // namespace
}  // namespace aes_circuit
