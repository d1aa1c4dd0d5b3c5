#include "app/inipropstorage.h"
#include "app/mainwindow.h"

#include "tests/fifowatchdog.h"
#include "tests/settingstest.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The settings file and POSIX itself: permissions, FIFOs, a full disk.
namespace {

// The mode bits alone, without Qt's flags for what the current user may do.
QFile::Permissions ownerBits(QFile::Permissions permissions)
{
    return permissions & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
}

// Permissions do not stop root: a test of them runs again as an unprivileged user.
// Returns true in the root process, which has then checked the other run's result.
bool rerunUnprivileged()
{
    if (::geteuid() != 0)
        return false;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(u"setpriv"_s,
        { u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s, QCoreApplication::applicationFilePath(),
            u"--gtest_filter=%1.%2"_s.arg(QLatin1String(test->test_suite_name()), QLatin1String(test->name())) });
    if (!child.waitForFinished(120000))
        ADD_FAILURE() << "unprivileged run did not finish";
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    return true;
}

TEST_F(Settings, UnreadableFile)
{
    if (rerunUnprivileged())
        return;
    const QByteArray held = "[TApplication.Form1]\r\nSpinEdit1_Value=9\r\n";
    writeBytes(ini, held);
    const QString expected = u"Unable to open file \"%1\""_s.arg(ini);

    // Unreadable at start: the error, the layout values, and no save in this run.
    ASSERT_TRUE(QFile::setPermissions(ini, QFile::WriteOwner));
    {
        auto form = newTimedForm();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].contains(expected)) << boxes[0].toStdString();
        EXPECT_FALSE(form->IniPropStorage1->restored());
        EXPECT_EQ(spin(*form)->value(), 1);
        ASSERT_TRUE(QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner));
        spin(*form)->setValue(2);
        time.advance(form->IniPropStorage1->settingsFile(), 10s);
        ASSERT_TRUE(form->IniPropStorage1->settingsFile().settle(5s));
        EXPECT_EQ(readBytes(ini), held) << "saved after a pause";
        form->show();
        EXPECT_TRUE(form->close());
    }
    EXPECT_EQ(readBytes(ini), held);
    EXPECT_EQ(boxes.size(), 1);

    // Unreadable at close: the error, the window stays open; a later close saves.
    boxes.clear();
    auto form = newForm();
    EXPECT_EQ(spin(*form)->value(), 9);
    spin(*form)->setValue(3);
    form->show();
    ASSERT_TRUE(QFile::setPermissions(ini, QFile::WriteOwner));
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(expected)) << boxes[0].toStdString();
    ASSERT_TRUE(QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(readBytes(ini).contains("\r\nSpinEdit1_Value=3\r\n"));

    // Unreadable when destroyed without a close: silent, the file keeps what it held.
    form = newForm();
    spin(*form)->setValue(4);
    const QByteArray before = readBytes(ini);
    ASSERT_TRUE(QFile::setPermissions(ini, QFile::WriteOwner));
    form.reset();
    ASSERT_TRUE(QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_EQ(readBytes(ini), before);
    EXPECT_EQ(boxes.size(), 1);
}

TEST_F(Settings, AFifoNamedLikeTheSettingsFileIsAFileThatCannotBeRead)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(ini).constData(), 0666), 0);
    const FifoWatchdog watchdog(ini);
    {
        auto form = newForm();
        EXPECT_FALSE(watchdog.fired()) << "the start waited on the FIFO";
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].contains(u"Unable to open file \"%1\""_s.arg(ini))) << boxes[0].toStdString();
        EXPECT_FALSE(form->IniPropStorage1->restored());
        EXPECT_EQ(spin(*form)->value(), 1);
        form->show();
        EXPECT_TRUE(form->close());
    }
    EXPECT_FALSE(watchdog.fired()) << "the close waited on the FIFO";
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(ini).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Whether a save happens is the file's business, not its folder's: a read-only file
// stays as it was, a writable one in a folder the user may not write is saved in place.
TEST_F(Settings, ReadOnlyFileStaysAsItWasAndAWritableOneIsSavedInAnyFolder)
{
    if (rerunUnprivileged())
        return;
    struct Case
    {
        const char* name;
        QFile::Permissions file, folder;
        bool saved;
    };
    const auto rw = QFile::ReadOwner | QFile::WriteOwner;
    const auto rwx = rw | QFile::ExeOwner;
    const Case cases[] = {
        { "ReadOnlyFile", QFile::ReadOwner, rwx, false },
        { "ReadOnlyFolder", rw, QFile::ReadOwner | QFile::ExeOwner, true },
    };
    const QString folder = dir.filePath(u"sub"_s);
    ini = folder + u"/growmeter.ini"_s;
    ASSERT_TRUE(QDir().mkdir(folder));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray held = "; mine\r\n[TApplication.Form1]\r\nEdit1_Text=old\r\n";
        writeBytes(ini, held);
        ASSERT_TRUE(QFile::setPermissions(ini, c.file));
        ASSERT_TRUE(QFile::setPermissions(folder, c.folder));
        {
            auto form = newTimedForm();
            EXPECT_EQ(edit1(*form)->text(), u"old"_s);
            edit1(*form)->setText(u"new"_s);
            // Saved a pause after the change as at the close, or not at all.
            time.advance(form->IniPropStorage1->settingsFile(), SettingsFile::pause);
            ASSERT_TRUE(form->IniPropStorage1->settingsFile().settle(5s));
            EXPECT_EQ(readBytes(ini) != held, c.saved) << readBytes(ini).toStdString();
            form->show();
            EXPECT_TRUE(form->close());
        }
        const QByteArray bytes = readBytes(ini);
        if (c.saved) {
            EXPECT_TRUE(bytes.startsWith("; mine\r\n[TApplication.Form1]\r\nEdit1_Text=new\r\nEdit2_Text="))
                << bytes.toStdString();
            EXPECT_TRUE(bytes.endsWith("\r\n")) << bytes.toStdString();
        } else {
            EXPECT_EQ(bytes, held);
        }
        EXPECT_EQ(ownerBits(QFile::permissions(ini)), c.file);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList { u"growmeter.ini"_s });
        ASSERT_TRUE(QFile::setPermissions(folder, rwx));
        ASSERT_TRUE(QFile::setPermissions(ini, rw));
    }
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(Settings, SaveKeepsPermissions)
{
    // A new file is created like any other: 0666 less the umask.
    const mode_t mask = ::umask(027);
    auto form = newForm();
    form->IniPropStorage1->SaveSession();
    ::umask(mask);
    EXPECT_EQ(ownerBits(QFile::permissions(ini)), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);

    const auto mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(ini, mode));
    spin(*form)->setValue(5);
    form->IniPropStorage1->SaveSession();
    EXPECT_TRUE(readBytes(ini).contains("\r\nSpinEdit1_Value=5\r\n"));
    EXPECT_EQ(ownerBits(QFile::permissions(ini)), mode);
}

TEST_F(Settings, FullDiskKeepsTheOldFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "filling a small file system of its own needs root to mount it";
    const QString folder = dir.filePath(u"small"_s);
    ASSERT_TRUE(QDir().mkdir(folder));
    const QByteArray mountPoint = QFile::encodeName(folder);
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << strerror(errno);
    const std::unique_ptr<const char, void (*)(const char*)> unmount(
        mountPoint.constData(), [](const char* path) { ::umount(path); });
    ini = folder + u"/growmeter.ini"_s;

    auto form = newForm();
    form->IniPropStorage1->SaveSession();
    const QByteArray held = readBytes(ini);
    ASSERT_EQ(held.toStdString(), layoutFile.toStdString());

    {
        QFile filler(folder + u"/filler"_s);
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) { }
    }
    edit1(*form)->setText(QString(3000, u'a'));
    form->IniPropStorage1->SaveSession();
    EXPECT_EQ(readBytes(ini), held);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList { u"filler"_s, u"growmeter.ini"_s }));

    QFile::remove(folder + u"/filler"_s);
    form->IniPropStorage1->SaveSession();
    EXPECT_TRUE(readBytes(ini).contains("Edit1_Text=" + QByteArray(3000, 'a') + "\r\n"));
}

} // namespace
