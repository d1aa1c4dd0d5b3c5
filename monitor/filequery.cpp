#include "filequery.h"

#include <QCoreApplication>
#include <QEvent>

#include <mutex>

namespace {

// The event that tells the window's thread an answer is in the slot.
const QEvent::Type answerEvent = QEvent::Type(QEvent::registerEventType());

} // namespace

// Where the question and the answer meet. The query's thread holds it too, so that a
// thread left hanging in a query outlives its FileQuery safely; the receiver is cleared
// when the FileQuery goes, so that a late answer then has nowhere to go.
struct FileQuery::Slot
{
    explicit Slot(Probe probe)
        : probe(std::move(probe))
    { }

    const Probe probe;
    std::mutex mutex;
    QString path;
    FileState answer;
    bool answerIn = false;
    FileQuery* receiver = nullptr;

    // On the query's thread: asks the file system, leaves the answer here, and tells the
    // receiver. A probe that throws counts as a file system that did not find the file.
    static void run(const std::shared_ptr<Slot>& self)
    {
        QString path;
        {
            std::lock_guard lock(self->mutex);
            path = self->path;
        }
        FileState found;
        try {
            found = self->probe(path);
        } catch (...) {
            found = FileState();
        }
        {
            std::lock_guard lock(self->mutex);
            self->answer = found;
            self->answerIn = true;
            // Posted while the receiver is known to live; Qt drops the event should the
            // receiver go before it is delivered.
            if (self->receiver)
                QCoreApplication::postEvent(self->receiver, new QEvent(answerEvent));
        }
    }
};

FileQuery::FileQuery(QObject* parent, Probe probe)
    : QObject(parent)
    , m_slot(std::make_shared<Slot>(std::move(probe)))
{
    m_slot->receiver = this;
}

FileQuery::~FileQuery()
{
    std::lock_guard lock(m_slot->mutex);
    m_slot->receiver = nullptr;
}

bool FileQuery::ask(const QString& path)
{
    if (m_outstanding)
        return false;
    m_outstanding = true;
    m_abandoned = false;
    {
        std::lock_guard lock(m_slot->mutex);
        m_slot->path = path;
        m_slot->answerIn = false;
    }
    // A task that holds only the slot: the worker's queue holds one at most, as only
    // one query is ever out.
    m_worker.post([slot = m_slot] { Slot::run(slot); });
    return true;
}

void FileQuery::customEvent(QEvent* event)
{
    if (event->type() == answerEvent)
        takeAnswer();
}

void FileQuery::takeAnswer()
{
    FileState found;
    {
        std::lock_guard lock(m_slot->mutex);
        if (!m_slot->answerIn)
            return;
        m_slot->answerIn = false;
        found = m_slot->answer;
    }
    m_outstanding = false;
    if (!m_abandoned)
        Q_EMIT answered(found);
}
