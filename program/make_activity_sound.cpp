// Writes the program's activity sound: a short, quiet two-note chime as a 16-bit PCM WAV file
// (mono, 22050 Hz, about a third of a second). The build runs it to put activity.wav beside the
// program, where the AudioFile default points. Usage: make_activity_sound OUTPUT.WAV
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr uint32_t kSampleRate = 22050;
constexpr double kPi = 3.14159265358979323846;
// Peak level as a share of full scale: a notice, not an alarm.
constexpr double kPeak = 0.25;

struct Note {
  double frequency;  // Hz
  double start;      // seconds
  double length;     // seconds
};

// A soft bell-like pair of notes: each starts with a 5 ms rise and dies away exponentially.
constexpr Note kNotes[] = {{880.0, 0.0, 0.18}, {1318.5, 0.12, 0.22}};
constexpr double kLength = 0.34;  // seconds

void PutLittleEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutText(std::vector<uint8_t>& out, const char* text) {
  for (; *text != '\0'; ++text) out.push_back(static_cast<uint8_t>(*text));
}

std::vector<int16_t> Samples() {
  const size_t count = static_cast<size_t>(kLength * kSampleRate);
  std::vector<int16_t> samples(count);
  for (size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    double value = 0;
    for (const Note& note : kNotes) {
      const double local = t - note.start;
      if (local < 0 || local > note.length) continue;
      const double rise = local < 0.005 ? local / 0.005 : 1.0;
      const double fall = std::exp(-local * 5.0 / note.length);
      // The end of a note fades to nothing, so it never clicks.
      const double tail = local > note.length - 0.01 ? (note.length - local) / 0.01 : 1.0;
      value += 0.5 * rise * fall * tail * std::sin(2 * kPi * note.frequency * local);
    }
    samples[i] = static_cast<int16_t>(std::lround(value * kPeak * 32767.0));
  }
  return samples;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.WAV\n", argv[0]);
    return 2;
  }
  const std::vector<int16_t> samples = Samples();
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * sizeof(int16_t));
  std::vector<uint8_t> file;
  PutText(file, "RIFF");
  PutLittleEndian(file, 36 + dataBytes, 4);
  PutText(file, "WAVE");
  PutText(file, "fmt ");
  PutLittleEndian(file, 16, 4);                   // fmt chunk size
  PutLittleEndian(file, 1, 2);                    // PCM
  PutLittleEndian(file, 1, 2);                    // mono
  PutLittleEndian(file, kSampleRate, 4);
  PutLittleEndian(file, kSampleRate * 2, 4);      // bytes per second
  PutLittleEndian(file, 2, 2);                    // bytes per frame
  PutLittleEndian(file, 16, 2);                   // bits per sample
  PutText(file, "data");
  PutLittleEndian(file, dataBytes, 4);
  for (int16_t sample : samples) PutLittleEndian(file, static_cast<uint16_t>(sample), 2);

  FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  if (std::fclose(out) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
