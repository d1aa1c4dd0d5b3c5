#include "app/inipropstorage.h"
#include "app/mainwindow.h"
#include "app/tapplication.h"

#include "app/guard.h"
#include "tests/formfixture.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QByteArray layoutFile = "[TApplication.Form1]\r\n"
                              "Edit1_Text=\r\n"
                              "Edit2_Text=notepad.exe\r\n"
                              "SpinEdit1_Value=1\r\n"
                              "CheckBox1_Checked=0\r\n"
                              "CheckBox2_Checked=0\r\n"
                              "Form1_Height=458\r\n"
                              "Form1_Width=535\r\n"
                              "Form1_Left=691\r\n"
                              "Form1_Top=142\r\n";

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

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

QLineEdit* edit1(TForm1& form) { return form.findChild<QLineEdit*>(u"Edit1"_s); }

QLineEdit* edit2(TForm1& form) { return form.findChild<QLineEdit*>(u"Edit2"_s); }

QSpinBox* spin(TForm1& form) { return form.findChild<QSpinBox*>(u"SpinEdit1"_s); }

QCheckBox* box1(TForm1& form) { return form.findChild<QCheckBox*>(u"CheckBox1"_s); }

QCheckBox* box2(TForm1& form) { return form.findChild<QCheckBox*>(u"CheckBox2"_s); }

class Settings : public FormTest
{
protected:
    // The settings file the windows of this test read and write.
    QString& ini = settingsFile;
};

TEST_F(Settings, FirstStartThenCloseWritesTheLayoutValues)
{
    auto form = newForm();
    EXPECT_TRUE(form->IniPropStorage1->restored());
    form->show();
    EXPECT_TRUE(form->close());
    EXPECT_EQ(readBytes(ini).toStdString(), layoutFile.toStdString());
    // One close saves once: the destruction leaves the file alone.
    writeBytes(ini, "[Other]\r\n");
    form.reset();
    EXPECT_EQ(readBytes(ini), "[Other]\r\n");
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(Settings, ChangedValuesComeBack)
{
    {
        auto form = newForm();
        edit1(*form)->setText(u"/data/log file \u00e9.txt"_s);
        edit2(*form)->setText(u"  run.sh --level=2  "_s);
        spin(*form)->setValue(250);
        box1(*form)->setChecked(true);
        box2(*form)->setChecked(true);
        form->resize(612, 401);
        form->move(-20, 33);
        form->show();
        ASSERT_TRUE(form->close());
    }
    auto form = newForm();
    EXPECT_EQ(edit1(*form)->text(), u"/data/log file \u00e9.txt"_s);
    EXPECT_EQ(edit2(*form)->text(), u"run.sh --level=2"_s);
    EXPECT_EQ(spin(*form)->value(), 250);
    EXPECT_TRUE(box1(*form)->isChecked());
    EXPECT_TRUE(box2(*form)->isChecked());
    EXPECT_EQ(form->size(), QSize(612, 401));
    EXPECT_EQ(form->pos(), QPoint(-20, 33));
}

TEST_F(Settings, InstalledCopyMakesItsFoldersAtTheFirstWrite)
{
    const FileLocations user { dir.filePath(u"config/growmeter/growmeter.ini"_s),
        dir.filePath(u"state/growmeter/growmeter.log"_s), dir.filePath(u"config"_s), dir.filePath(u"state"_s) };
    {
        TForm1 form(user);
        EXPECT_FALSE(QFile::exists(user.settingsBase)) << "made by reading";
        edit1(form)->setText(u"/data/recording"_s);
        form.LogMessage(u"not ticked"_s);
        EXPECT_FALSE(QFile::exists(user.logBase)) << "made without an entry";
        box1(form)->setChecked(true);
        form.LogMessage(u"first"_s);
        ASSERT_TRUE(form.flushLogFile(5000));
        EXPECT_TRUE(readBytes(user.logFile).endsWith(" first\r\n")) << readBytes(user.logFile).toStdString();
        form.show();
        ASSERT_TRUE(form.close());
    }
    EXPECT_TRUE(readBytes(user.settingsFile).contains("\r\nEdit1_Text=/data/recording\r\n"));
    TForm1 again(user);
    EXPECT_EQ(edit1(again)->text(), u"/data/recording"_s);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(Settings, DestructionWithoutCloseSaves)
{
    {
        auto form = newForm();
        spin(*form)->setValue(7);
    }
    EXPECT_TRUE(readBytes(ini).contains("\r\nSpinEdit1_Value=7\r\n"));
}

TEST_F(Settings, ASessionManagersRequestSavesAndTheWindowStays)
{
    auto form = newForm();
    form->show();
    edit1(*form)->setText(u"/data/before logout"_s);
    // The request as the session manager sends it; the handler reads no argument, and a
    // QSessionManager cannot be made outside Qt.
    const int signal = QGuiApplication::staticMetaObject.indexOfSignal("commitDataRequest(QSessionManager&)");
    ASSERT_GE(signal, 0);
    void* arguments[] = { nullptr, nullptr };
    QMetaObject::activate(
        qApp, &QGuiApplication::staticMetaObject, signal - QGuiApplication::staticMetaObject.methodOffset(), arguments);
    EXPECT_TRUE(readBytes(ini).contains("\r\nEdit1_Text=/data/before logout\r\n")) << readBytes(ini).toStdString();
    EXPECT_TRUE(form->isVisible());
}

TEST_F(Settings, HandEditedFiles)
{
    struct Case
    {
        const char* name;
        QByteArray file;
        QString edit1;
        int spin;
        bool box1, box2;
        QRect geometry;
    };
    const QRect layout(691, 142, 535, 458);
    // clang-format off
    const Case cases[] = {
        { "LowerCaseQuotedAndPartlyOffScreen",
          "[tapplication.form1]\nedit1_text = \" /tmp/q \" \nspinedit1_value=0\ncheckbox1_checked=True\n"
          "checkbox2_checked=2\nform1_left=-200\nFORM1_TOP=$10\nform1_width=300\nform1_height=200\n",
          u"/tmp/q"_s, 1, false, true, QRect(-200, 16, 300, 200) },
        // The offscreen platform has one screen, 800x800 at 0,0.
        { "WhollyOffScreenComesBack", "[TApplication.Form1]\nForm1_Left=-900\nForm1_Top=16\nForm1_Width=300\nForm1_Height=200\n",
          QString(), 1, false, false, QRect(0, 16, 300, 200) },
        { "HugeSizeFitsTheScreen", "[TApplication.Form1]\nForm1_Width=2147483647\nForm1_Height=2147483647\n",
          QString(), 1, false, false, QRect(691, 142, 800, 800) },
        { "ZeroSizeIsUsable", "[TApplication.Form1]\nForm1_Width=0\nForm1_Height=-5\n",
          QString(), 1, false, false, QRect(691, 142, 240, 160) },
        { "WordsAndBits", "[TApplication.Form1]\nSpinEdit1_Value=word\nCheckBox1_Checked=256\nCheckBox2_Checked=1\n",
          QString(), 1, false, true, layout },
        { "AboveMaximum", "[TApplication.Form1]\nSpinEdit1_Value=100001\nEdit1_Text=a=b\n", u"a=b"_s, 100000, false, false, layout },
        { "FirstOfDuplicates", "[TApplication.Form1]\nSpinEdit1_Value=5\nSpinEdit1_Value=6\n[TApplication.Form1]\nSpinEdit1_Value=7\n",
          QString(), 5, false, false, layout },
        { "BlankInsideBrackets", "[ TApplication.Form1]\nSpinEdit1_Value=7\n", QString(), 1, false, false, layout },
        { "ByteOrderMark", "\xEF\xBB\xBF[TApplication.Form1]\nSpinEdit1_Value=7\n", QString(), 1, false, false, layout },
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(ini, c.file);
        auto form = newForm();
        EXPECT_EQ(edit1(*form)->text(), c.edit1);
        EXPECT_EQ(spin(*form)->value(), c.spin);
        EXPECT_EQ(box1(*form)->isChecked(), c.box1);
        EXPECT_EQ(box2(*form)->isChecked(), c.box2);
        EXPECT_EQ(QRect(form->pos(), form->size()), c.geometry);
        EXPECT_FALSE(form->Timer1->isActive());
        form.reset();
        QFile::remove(ini);
    }
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(Settings, SaveKeepsWhatIsNotOurs)
{
    writeBytes(ini,
        "junk before\n; top comment\n\n[Other]\n  a = 1 \n\n\n;note\n[tapplication.form1]\nedit2_text=x\nbare\n"
        "EDIT2_TEXT=dup\n\n[ TApplication.Form1]\nForm1_Top=1\n");
    auto form = newForm();
    EXPECT_EQ(edit2(*form)->text(), u"x"_s);
    edit2(*form)->setText(u"y"_s);
    form->IniPropStorage1->SaveSession();
    EXPECT_EQ(readBytes(ini).toStdString(),
        "; top comment\r\n[Other]\r\na=1\r\n;note\r\n\r\n[tapplication.form1]\r\nedit2_text=y\r\nbare\r\n"
        "EDIT2_TEXT=dup\r\nEdit1_Text=\r\nSpinEdit1_Value=1\r\nCheckBox1_Checked=0\r\nCheckBox2_Checked=0\r\n"
        "Form1_Height=458\r\nForm1_Width=535\r\nForm1_Left=691\r\nForm1_Top=142\r\n\r\n"
        "[ TApplication.Form1]\r\nForm1_Top=1\r\n");
}

TEST_F(Settings, ItemsOfTheList)
{
    // A second storage on the window, with a list of its own and a file of its own.
    auto form = newForm();
    const QString file = dir.filePath(u"items.ini"_s);
    TIniPropStorage storage(form.get(), file);
    storage.setSessionProperties(
        u";; edit1 . text ;Height;NoSuch.Text;Edit2.NoProp;Edit2.Checked;CHECKBOX1.checked;.Text;Edit1.;form1.LEFT"_s);
    EXPECT_EQ(storage.sectionName(), u"TApplication.Form1"_s);
    storage.RestoreSession();
    storage.SaveSession();
    EXPECT_EQ(readBytes(file).toStdString(),
        "[TApplication.Form1]\r\nEdit1_Text=\r\nForm1_Height=458\r\nCheckBox1_Checked=0\r\nForm1_Left=691\r\n");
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
        auto form = newForm();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].contains(expected)) << boxes[0].toStdString();
        EXPECT_FALSE(form->IniPropStorage1->restored());
        EXPECT_EQ(spin(*form)->value(), 1);
        ASSERT_TRUE(QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner));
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
            auto form = newForm();
            EXPECT_EQ(edit1(*form)->text(), u"old"_s);
            edit1(*form)->setText(u"new"_s);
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
