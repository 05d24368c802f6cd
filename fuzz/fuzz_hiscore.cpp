// Arbitrary bytes as "hiscore.tvn". LoadBestScore must take the first word
// exactly when the file is at least 8 bytes long and its second word is the
// first plus the check addend, and otherwise give 0; whatever it loaded must
// come back unchanged from SaveBestScore and LoadBestScore, through a file of
// exactly 8 bytes.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "persistence/save_files.h"

namespace {

std::uint32_t Word(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    StartFuzzedGame(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ResetGameState();
    WriteWholeFile(HISCORE_FILE, data, size);

    GameRecord record{};
    record.bestScore = 0x13572468;
    record.score = 777;
    LoadBestScore(record);
    const bool believable = size >= 8 && Word(data + 4) - Word(data) == SCORE_CHECK_ADDEND;
    const auto expected = believable ? static_cast<std::int32_t>(Word(data)) : 0;
    FUZZ_CHECK(record.bestScore == expected, &record);
    FUZZ_CHECK(record.score == 777, &record);
    FUZZ_CHECK(
        ReadWholeFile(HISCORE_FILE) == std::string(reinterpret_cast<const char*>(data), size),
        &record);

    SaveBestScore(record);
    const std::string saved = ReadWholeFile(HISCORE_FILE);
    FUZZ_CHECK(saved.size() == 8, &record);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(saved.data());
    FUZZ_CHECK(Word(bytes) == static_cast<std::uint32_t>(record.bestScore), &record);
    FUZZ_CHECK(Word(bytes + 4) == Word(bytes) + SCORE_CHECK_ADDEND, &record);

    GameRecord reloaded{};
    reloaded.bestScore = ~record.bestScore;
    LoadBestScore(reloaded);
    FUZZ_CHECK(reloaded.bestScore == record.bestScore, &reloaded);
    return 0;
}
