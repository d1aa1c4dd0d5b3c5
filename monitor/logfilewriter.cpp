#include "logfilewriter.h"

#include "common/filelocations.h"
#include "monitor/statuslog.h"

LogFileWriter::LogFileWriter(std::size_t capacity)
    : m_worker(capacity)
{ }

void LogFileWriter::append(const QString& path, const QString& folderBase, const QByteArray& entry)
{
    m_worker.post([path, folderBase, entry] {
        // An installed copy's log folder is made at the first entry, and again if removed.
        makeFolderFor(path, folderBase);
        AppendToFile(path, entry);
    });
}
