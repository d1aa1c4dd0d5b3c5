#pragma once

#include "app/mainwindow.h"
#include "monitor/filequery.h"

#include <QCoreApplication>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

// Waits for the answers of the FileQuery that was given its probe: sleeps until the file
// system has answered, then takes the answer in alone, as the event loop would, so that
// no other pending event (a repaint) runs with it.
class AnswerWait
{
public:
    // The probe for the query: the given one, telling this when it has answered.
    FileQuery::Probe probe(FileQuery::Probe inner = probeFile)
    {
        return [shared = m_shared, inner = std::move(inner)](const QString& path) {
            const FileState found = inner(path);
            {
                std::lock_guard lock(shared->mutex);
                ++shared->answered;
            }
            shared->answeredChanged.notify_one();
            return found;
        };
    }

    // Takes in the answer of the query that is out, waiting at most the timeout.
    bool take(FileQuery& query, std::chrono::milliseconds timeout)
    {
        if (!query.outstanding())
            return true;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        {
            std::unique_lock lock(m_shared->mutex);
            if (!m_shared->answeredChanged.wait_until(lock, deadline, [&] { return m_shared->answered > m_taken; }))
                return false;
            m_taken = m_shared->answered;
        }
        // The probe has returned: the answer's event is posted a moment later.
        for (;;) {
            QCoreApplication::sendPostedEvents(&query, 0);
            if (!query.outstanding())
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::yield();
        }
    }

    // The same for the query of a main window made with this probe.
    bool take(TForm1& form, std::chrono::milliseconds timeout)
    {
        if (m_queryOf != &form) {
            m_query = form.findChild<FileQuery*>();
            m_queryOf = &form;
        }
        return take(*m_query, timeout);
    }

private:
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable answeredChanged;
        uint64_t answered = 0;
    };
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    uint64_t m_taken = 0;
    FileQuery* m_query = nullptr;
    const TForm1* m_queryOf = nullptr;
};

// One whole check through the window, made with wait's probe: the queries go to their
// thread, and only their answer is taken in here.
inline void checkAndWait(TForm1& form, AnswerWait& wait, const QString& path)
{
    form.CheckFile(path);
    wait.take(form, std::chrono::seconds(10));
}
