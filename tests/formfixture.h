#pragma once

#include "app/mainwindow.h"
#include "app/tapplication.h"
#include "common/filelocations.h"
#include "tests/testutil.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// Answers the error box for as long as it lives, then puts back the function that
// answered it before.
class ScopedMessageBox
{
public:
    explicit ScopedMessageBox(TApplication::MessageBoxFn fn)
        : m_previous(TApplication::instance()->messageBox())
    {
        TApplication::instance()->setMessageBox(std::move(fn));
    }
    ~ScopedMessageBox() { TApplication::instance()->setMessageBox(m_previous); }
    ScopedMessageBox(const ScopedMessageBox&) = delete;
    ScopedMessageBox& operator=(const ScopedMessageBox&) = delete;

private:
    TApplication::MessageBoxFn m_previous;
};

// Main windows on a temporary folder of their own: the settings and log files live
// there, and error boxes are answered by the test, recorded as "caption|text".
class FormTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void TearDown() override
    {
        form.reset();
        // An error in a test's last moments (a tick of a fast timer, a late answer) opens
        // its box from the event loop: answered here, by this test, not in the next one.
        QCoreApplication::sendPostedEvents();
    }

    FileLocations files() const { return { settingsFile, logFile }; }
    // A window as at start-up: it reads the settings file while it is built.
    std::unique_ptr<TForm1> newForm() const { return std::make_unique<TForm1>(files()); }

    QTemporaryDir dir;
    QString settingsFile = dir.filePath(QStringLiteral("growmeter.ini"));
    QString logFile = dir.filePath(QStringLiteral("growmeter.log"));
    QStringList boxes;
    ScopedMessageBox answerBoxes { [this](const QString& caption, const QString& text) {
        boxes << caption + QLatin1Char('|') + text;
        return QMessageBox::Ok;
    } };
    // Destroyed first, while the folder and the box's answer are still there.
    std::unique_ptr<TForm1> form;
};
