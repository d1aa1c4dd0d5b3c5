#include "filequery.h"

#include <QCoreApplication>

#include <mutex>

// Where the query's thread leaves its answer: the receiver is cleared when the query
// object goes, so a late answer has nowhere to go and is dropped.
struct FileQuery::Mailbox
{
    std::mutex mutex;
    FileQuery* receiver = nullptr;
};

FileQuery::FileQuery(QObject* parent, Probe probe)
    : QObject(parent)
    , m_probe(std::move(probe))
    , m_mailbox(std::make_shared<Mailbox>())
{
    m_mailbox->receiver = this;
}

FileQuery::~FileQuery()
{
    std::lock_guard lock(m_mailbox->mutex);
    m_mailbox->receiver = nullptr;
}

bool FileQuery::ask(const QString& path)
{
    if (m_outstanding)
        return false;
    m_outstanding = true;
    m_abandoned = false;
    m_worker.post([probe = m_probe, mailbox = m_mailbox, path] {
        const FileState state = probe(path);
        std::lock_guard lock(mailbox->mutex);
        // Posted while the receiver is known to live; Qt drops the event should the
        // receiver go before it is delivered.
        if (FileQuery* receiver = mailbox->receiver) {
            QMetaObject::invokeMethod(
                receiver, [receiver, state] { receiver->arrive(state); }, Qt::QueuedConnection);
        }
    });
    return true;
}

void FileQuery::arrive(const FileState& state)
{
    m_outstanding = false;
    if (!m_abandoned)
        Q_EMIT answered(state);
}

bool FileQuery::waitForAnswer(std::chrono::milliseconds timeout)
{
    if (m_outstanding && m_worker.waitForIdle(timeout))
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    return !m_outstanding;
}
