#pragma once

#include "tests/driventime.h"
#include "tests/formfixture.h"

#include <QByteArray>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QString>

#include <gtest/gtest.h>

// What the settings tests share: the file a first close writes, file helpers, the
// window's fields, and a fixture whose windows use one settings file.
inline const QByteArray layoutFile = "[TApplication.Form1]\r\n"
                                     "Edit1_Text=\r\n"
                                     "Edit2_Text=notepad.exe\r\n"
                                     "SpinEdit1_Value=1\r\n"
                                     "CheckBox1_Checked=0\r\n"
                                     "CheckBox2_Checked=0\r\n"
                                     "Form1_Height=458\r\n"
                                     "Form1_Width=535\r\n"
                                     "Form1_Left=691\r\n"
                                     "Form1_Top=142\r\n";

inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

inline QLineEdit* edit1(TForm1& form) { return form.findChild<QLineEdit*>(QStringLiteral("Edit1")); }

inline QLineEdit* edit2(TForm1& form) { return form.findChild<QLineEdit*>(QStringLiteral("Edit2")); }

inline QSpinBox* spin(TForm1& form) { return form.findChild<QSpinBox*>(QStringLiteral("SpinEdit1")); }

inline QCheckBox* box1(TForm1& form) { return form.findChild<QCheckBox*>(QStringLiteral("CheckBox1")); }

inline QCheckBox* box2(TForm1& form) { return form.findChild<QCheckBox*>(QStringLiteral("CheckBox2")); }

class Settings : public FormTest
{
protected:
    // A window whose saves as you go follow the test's clock.
    std::unique_ptr<TForm1> newTimedForm()
    {
        return std::make_unique<TForm1>(files(), nullptr, probeFile, time.timing());
    }

    // The settings file the windows of this test read and write.
    QString& ini = settingsFile;
    DrivenTime time;
};
