#include "checkcycle.h"

CheckCycle::CheckCycle(CheckContext context, qint64& lastSize, Guard guard, QObject* parent, FileQuery::Probe probe)
    : QObject(parent)
    , m_context(std::move(context))
    , m_lastSize(lastSize)
    , m_guard(std::move(guard))
    , m_query(new FileQuery(this, std::move(probe)))
{
    connect(m_query, &FileQuery::answered, this,
        [this](const FileState& found) { m_guard([&] { checkGrowth(found, m_lastSize, m_context); }); });
}

void CheckCycle::check(const QString& path)
{
    if (!m_query->ask(path))
        checkGrowth(FileState(), m_lastSize, m_context);
}
