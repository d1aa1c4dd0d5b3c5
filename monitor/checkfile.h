#pragma once

#include <QString>

#include <optional>

// The existence test: true only for an existing entry that is not a directory.
// Empty paths and paths with wildcard characters are never a file. The file is not opened.
bool watchedFileExists(const QString& path);

// The file's size as the file system holds it at this moment, or -1 when there is no
// entry. The file's contents are not opened: the writer may hold it locked.
qint64 watchedFileSize(const QString& path);

// What one look at the file system found of the watched path.
struct FileState
{
    bool exists = false;
    qint64 size = -1;
};

// Existence and size as one query of the file system, judged as the two queries above
// judge them. It may block for as long as the file system does not answer (a share
// that is gone): run it away from the window's thread.
FileState probeFile(const QString& path);

enum class Verdict { Good, Bad };

// What one check found, for the window to apply in this order: the message for the status
// log; with a verdict, its colour and title, the command on a bad verdict, and last the
// size, which the next check compares with.
struct CheckResult
{
    QString message;
    // None when the file was not found: nothing but the message then.
    std::optional<Verdict> verdict;
    // What the next check compares with: the size found, or the last one if none was.
    qint64 size = 0;
};

QString verdictMessage(Verdict verdict, qint64 size, qint64 delta);

// The message of a check whose file could not be found, or whose file system did not
// answer in time.
QString fileNotFoundMessage();

// One check of what the file queries found against the size seen last: the rule behind
// TForm1::CheckFile.
CheckResult checkGrowth(const FileState& found, qint64 lastSize);
