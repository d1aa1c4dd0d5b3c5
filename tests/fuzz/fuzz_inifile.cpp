// Reads any bytes as a settings file: no crash, no hang, and what is written reads
// back to the same bytes; a value set in it is found again after a rewrite.
#include "settings/inifile.h"
#include "settings/sessionvalues.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));

    const QByteArray once = writeIni(readIni(input));
    const QByteArray twice = writeIni(readIni(once));
    if (once != twice)
        std::abort();

    IniImage image = readIni(input);
    const QString section = QStringLiteral("TApplication.Form1");
    const QString key = QStringLiteral("Edit1_Text");
    const QString value = QStringLiteral("a b=c");
    setIniValue(image, section, key, value);
    if (iniValue(readIni(writeIni(image)), section, key) != value)
        std::abort();

    // Every value the file holds goes through the number reader too.
    for (const IniSection& s : readIni(input)) {
        for (const IniEntry& entry : s.entries)
            yesNoFromText(QString::fromUtf8(entry.value));
    }
    return 0;
}
