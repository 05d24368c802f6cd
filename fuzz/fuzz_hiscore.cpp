// Arbitrary bytes as "hiscore.tvn". LoadBestScore must take the first word
// exactly when the file is at least 8 bytes long and its second word is the
// first plus the check addend, and otherwise give 0; whatever it loaded must
// come back unchanged from SaveBestScore and LoadBestScore, through a file of
// exactly 8 bytes.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "model/little_endian.h"
#include "persistence/save_files.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    StartFuzzedGame(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ResetGameState();
    WriteFileBytes(HISCORE_FILE, std::string(reinterpret_cast<const char*>(data), size));

    GameRecord record{};
    record.bestScore = 0x13572468;
    record.score = 777;
    LoadBestScore(record);
    const bool believable =
        size >= 8 &&
        ReadLittleEndian(data + 4, 4) - ReadLittleEndian(data, 4) == SCORE_CHECK_ADDEND;
    const auto expected = believable ? static_cast<std::int32_t>(ReadLittleEndian(data, 4)) : 0;
    FUZZ_CHECK(record.bestScore == expected, &record);
    FUZZ_CHECK(record.score == 777, &record);
    FUZZ_CHECK(
        ReadFileBytes(HISCORE_FILE) == std::string(reinterpret_cast<const char*>(data), size),
        &record);

    SaveBestScore(record);
    const std::string saved = ReadFileBytes(HISCORE_FILE);
    FUZZ_CHECK(saved.size() == 8, &record);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(saved.data());
    FUZZ_CHECK(ReadLittleEndian(bytes, 4) == static_cast<std::uint32_t>(record.bestScore), &record);
    FUZZ_CHECK(ReadLittleEndian(bytes + 4, 4) == ReadLittleEndian(bytes, 4) + SCORE_CHECK_ADDEND,
               &record);

    GameRecord reloaded{};
    reloaded.bestScore = ~record.bestScore;
    LoadBestScore(reloaded);
    FUZZ_CHECK(reloaded.bestScore == record.bestScore, &reloaded);
    return 0;
}
