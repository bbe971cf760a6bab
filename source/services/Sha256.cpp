/*
 * Computes a SHA-256 digest incrementally. update gathers bytes into a 64-byte pending block and
 * hands each full block to processBlock, which mixes it into the eight-word state. finish pads the
 * message, appends its bit length and formats the state as hex. It feeds that padding through
 * update on the same object, so each object hashes one message, with every update before a single
 * finish; ofStream wraps that sequence for a juce::InputStream.
 */
#include "Sha256.h"

namespace korvane
{
namespace
{
constexpr std::array<std::uint32_t, 64> roundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2
};

constexpr std::array<std::uint32_t, 8> initialState = { 0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19 };

constexpr size_t blockBytes = 64;
constexpr size_t streamPieceBytes = 1 << 16;

// Every rotation used here is by 2 to 25 bits, so both shifts stay below 32.
std::uint32_t rotateRight (std::uint32_t x, int n) noexcept
{
    return (x >> n) | (x << (32 - n));
}
} // namespace

Sha256::Sha256()
    : state (initialState)
{
}

void Sha256::processBlock (const std::uint8_t* block)
{
    std::array<std::uint32_t, 64> w{};

    for (size_t i = 0; i < 16; ++i)
        w[i] = (std::uint32_t) block[4 * i] << 24 | (std::uint32_t) block[4 * i + 1] << 16
            | (std::uint32_t) block[4 * i + 2] << 8 | (std::uint32_t) block[4 * i + 3];

    // Expands the sixteen block words into one schedule word per round; unsigned sums wrap modulo
    // 2^32 as the algorithm needs.
    for (size_t i = 16; i < 64; ++i)
    {
        const auto s0 = rotateRight (w[i - 15], 7) ^ rotateRight (w[i - 15], 18) ^ (w[i - 15] >> 3);
        const auto s1 = rotateRight (w[i - 2], 17) ^ rotateRight (w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }

    auto [a, b, c, d, e, f, g, h] = state;

    for (size_t i = 0; i < 64; ++i)
    {
        const auto s1 = rotateRight (e, 6) ^ rotateRight (e, 11) ^ rotateRight (e, 25);
        const auto choice = (e & f) ^ (~e & g);
        const auto t1 = h + s1 + choice + roundConstants[i] + w[i];
        const auto s0 = rotateRight (a, 2) ^ rotateRight (a, 13) ^ rotateRight (a, 22);
        const auto majority = (a & b) ^ (a & c) ^ (b & c);
        const auto t2 = s0 + majority;
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }

    const std::array<std::uint32_t, 8> added = { a, b, c, d, e, f, g, h };

    // Adding to the previous state, rather than replacing it, chains each block onto all earlier
    // ones.
    for (size_t i = 0; i < 8; ++i)
        state[i] += added[i];
}

void Sha256::update (const void* data, size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    totalBytes += size;

    while (size > 0)
    {
        // Example: with 60 bytes pending and 10 arriving, 4 complete and process the block and 6
        // stay pending.
        const auto taken = std::min (size, blockBytes - pendingSize);
        std::copy (bytes, bytes + taken, pending.begin() + (std::ptrdiff_t) pendingSize);
        pendingSize += taken;
        bytes += taken;
        size -= taken;

        if (pendingSize == blockBytes)
        {
            processBlock (pending.data());
            pendingSize = 0;
        }
    }
}

juce::String Sha256::finish()
{
    // The length is taken before padding, since the padding's own update calls raise totalBytes.
    const auto bits = totalBytes * 8;
    const std::uint8_t one = 0x80, zero = 0;
    update (&one, 1);

    // Zeros run until 8 bytes remain in the block; from 61 pending that is 3 zeros, a processed
    // block, then 56 more.
    while (pendingSize != blockBytes - 8)
        update (&zero, 1);

    std::array<std::uint8_t, 8> length{};

    for (size_t i = 0; i < 8; ++i)
        length[i] = (std::uint8_t) (bits >> (56 - 8 * i));

    // The eight big-endian length bytes complete the final block, which update processes.
    update (length.data(), length.size());

    juce::String digest;

    for (const auto word : state)
        digest << juce::String::toHexString ((juce::int64) word).paddedLeft ('0', 8);

    return digest;
}

juce::String Sha256::ofStream (juce::InputStream& stream)
{
    Sha256 hash;
    juce::HeapBlock<char> piece (streamPieceBytes);

    while (! stream.isExhausted())
    {
        // Reading in 64 KiB pieces bounds memory for large streams; a failed read returns an empty
        // String instead of a digest, and a zero-length read ends the loop.
        const auto read = stream.read (piece.get(), (int) streamPieceBytes);

        if (read < 0)
            return {};

        if (read == 0)
            break;

        hash.update (piece.get(), (size_t) read);
    }

    return hash.finish();
}

} // namespace korvane
