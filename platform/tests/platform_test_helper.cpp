// A child process for the platform tests, the same on every system:
//   args OUT ARG...          writes each ARG on a line of its own to OUT
//   append PATH LETTER N     appends N lines of the letter to PATH, one call each
//   replace PATH SIZE        replaces PATH with SIZE bytes again and again until killed
#include "platform/platform.h"
#include "platform/tests/testsupport.h"

#include <string>

int main(int argc, char** argv)
{
    const std::vector<std::string> args = testsupport::arguments(argc, argv);
    if (args.size() >= 3 && args[1] == "args") {
        std::string text;
        for (std::size_t i = 3; i < args.size(); ++i)
            text += args[i] + "\n";
        // Replaced as a whole, so the test never sees a part.
        return platform::replaceFile(args[2], text) ? 0 : 1;
    }
    if (args.size() == 5 && args[1] == "append") {
        const std::string line = std::string(200, args[3].at(0)) + "\r\n";
        const int count = std::stoi(args[4]);
        for (int i = 0; i < count; ++i) {
            if (!platform::appendToFile(args[2], line))
                return 1;
        }
        return 0;
    }
    if (args.size() == 4 && args[1] == "replace") {
        const std::size_t size = std::stoul(args[3]);
        for (char letter = 'a';; letter = letter == 'z' ? 'a' : char(letter + 1))
            platform::replaceFile(args[2], std::string(size, letter));
    }
    return 2;
}
