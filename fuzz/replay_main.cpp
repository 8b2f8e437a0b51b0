// Runs a fuzz target's entry point once over every file of the folders given, as libFuzzer does
// with a corpus, so that the normal build and the sanitizer build replay the seeds and the kept
// crash inputs. Hidden files (".gitkeep") and README files are not inputs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER...\n", argv[0]);
        return 2;
    }
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        if (!fs::is_directory(argv[i], ec)) {
            std::fprintf(stderr, "%s: no folder %s\n", argv[0], argv[i]);
            return 2;
        }
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(argv[i])) {
            const std::string name = e.path().filename().string();
            if (e.is_regular_file() && name[0] != '.' && name.rfind("README", 0) != 0)
                inputs.push_back(e.path());
        }
    }
    // A replay that finds nothing would pass without testing anything.
    if (inputs.empty()) {
        std::fprintf(stderr, "%s: no inputs\n", argv[0]);
        return 1;
    }
    std::sort(inputs.begin(), inputs.end());
    for (const fs::path& p : inputs) {
        std::ifstream in(p, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "%s: cannot read %s\n", argv[0], p.c_str());
            return 2;
        }
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A buffer of exactly the input's size, so that the address sanitizer sees any read past it.
        std::vector<uint8_t> data(bytes.begin(), bytes.end());
        std::fprintf(stderr, "%s\n", p.c_str());
        LLVMFuzzerTestOneInput(data.data(), data.size());
    }
    std::fprintf(stderr, "%s: %zu inputs replayed\n", argv[0], inputs.size());
    return 0;
}
