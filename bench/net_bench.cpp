// Loopback transfer in the file-transfer pattern: 4 KiB framed blocks sent in lock step, each
// answered by an acknowledgement before the next one goes out. Reported in bytes per second.
#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

#include "support/net/socket.h"
#include "support/platform/socket_io.h"

namespace {

constexpr uint32_t kChunk = 4096;
constexpr uint32_t kEndKind = BlockKind('X', 'V');

// Receives blocks and acknowledges each one until the end block arrives.
void Responder(vqSocket* socket, int handle) {
  std::vector<uint8_t> buffer(kChunk);
  for (;;) {
    BlockHeader header;
    if (socket->ReceiveBlockHeader(handle, &header, 10, 0) != vqSocketError::kNoError) return;
    if (header.kind.Get() == kEndKind) return;
    if (socket->ReceiveBlockData(handle, buffer.data(), buffer.size(), header, 10, 0) !=
        vqSocketError::kNoError) {
      return;
    }
    if (socket->SendBlockAck(handle) != vqSocketError::kNoError) return;
  }
}

void BM_LockStepChunksWithAck(benchmark::State& state) {
  vqSocket listener;
  vqSocket client;
  SocketAddress4 local{};
  if (listener.Open(kSocketKindTcp, 0, "127.0.0.1") < 0 || listener.Bind() != 0 ||
      listener.Listen(1) != 0 || !SocketLocalAddress(listener.Handle(), &local) ||
      client.Open(kSocketKindTcp, local.port, "127.0.0.1") < 0 || client.Connect() != 0 ||
      listener.Accept() < 0) {
    state.SkipWithError("no loopback connection");
    return;
  }
  std::thread responder(Responder, &listener, listener.AcceptedHandle());
  std::vector<uint8_t> chunk(kChunk, 0xA5);
  for (auto _ : state) {
    BlockHeader ack;
    if (client.SendBlock(client.Handle(), chunk.data(), kChunk) != vqSocketError::kNoError ||
        client.ReceiveBlockHeader(client.Handle(), &ack, 10, 0) != vqSocketError::kNoError) {
      state.SkipWithError("transfer failed");
      break;
    }
  }
  BlockHeader end;
  end.length = 0u;
  vqSocket::InitBlockHeader(&end, 'X', 'V');
  if (client.SendBlockHeader(client.Handle(), end) != vqSocketError::kNoError) {
    client.Shutdown();  // the responder then sees the connection end instead
  }
  responder.join();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kChunk);
}
BENCHMARK(BM_LockStepChunksWithAck)->UseRealTime();

}  // namespace
