// The capture's SHA-256 against the published test vectors, fed whole and in pieces that cross block edges.
#include "tools/capture/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Each test vector pairs a message with the expected digest as lowercase hex, the form
// finish_hex() is compared against.
struct Vector {
    std::string message;
    const char* digest;
};

TEST(Sha256, GivesThePublishedDigests)
{
    const Vector vectors[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits the first block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmno"
         "pqrst"
         "nopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Vector& v : vectors) {
        Sha256 whole;
        whole.add(v.message.data(), v.message.size());
        EXPECT_EQ(whole.finish_hex(), v.digest) << v.message.size() << " bytes whole";
        // Pieces of 1, 2, ... 70 bytes, in turn.
        Sha256 pieces;
        std::size_t at = 0;
        // The piece size runs 1, 2, … 70 and then wraps, since 70 % 70 + 1 is 1, so one cycle adds
        // 2485 bytes and the pieces keep landing across 64-byte block edges at shifting points.
        // For the empty message the loop never runs, and the digest comes from adding nothing.
        for (std::size_t piece = 1; at < v.message.size(); piece = piece % 70 + 1) {
            // The last piece is trimmed to what is left; with 3 bytes the pieces are 1 and then 2.
            const std::size_t size = std::min(piece, v.message.size() - at);
            pieces.add(v.message.data() + at, size);
            at += size;
        }
        EXPECT_EQ(pieces.finish_hex(), v.digest) << v.message.size() << " bytes in pieces";
    }
}

// The expected digest is the "abc" vector above, so nothing of "xyz" may survive reset().
TEST(Sha256, StartsAfreshAfterReset)
{
    Sha256 digest;
    digest.add("xyz", 3);
    digest.finish();
    digest.reset();
    digest.add("abc", 3);
    EXPECT_EQ(digest.finish_hex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
