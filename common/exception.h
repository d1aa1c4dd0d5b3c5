#pragma once

#include <QString>

#include <exception>
#include <string>

// The program's one error type: it carries only a message. A number that belongs
// to an error (a system error code) is part of that text.
class Exception : public std::exception
{
public:
    explicit Exception(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toStdString())
    { }

    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

// The silent kind: it ends a handler like any error but shows no box.
class EAbort final : public Exception
{
public:
    using Exception::Exception;
};

// Raised by the process launcher.
class EProcess final : public Exception
{
public:
    using Exception::Exception;
};
