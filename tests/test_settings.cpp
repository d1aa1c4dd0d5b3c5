#include "app/inipropstorage.h"
#include "app/mainwindow.h"
#include "app/tapplication.h"

#include "app/guard.h"
#include "tests/settingstest.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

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

// Changes are saved once they pause, with the very bytes a close writes: the close then
// finds them there and writes nothing. Restoring the values is no change.
TEST_F(Settings, ChangesAreSavedAsTheyPauseWithTheBytesACloseWrites)
{
    const QByteArray before = "; mine\r\n[Other]\r\nk = v\r\n[TApplication.Form1]\r\nEdit1_Text=/data/old\r\n";
    writeBytes(ini, before);
    auto form = newTimedForm();
    SettingsFile& file = form->IniPropStorage1->settingsFile();
    form->show();
    ASSERT_TRUE(waitUntil([&] { return form->isVisible(); }));
    time.advance(file, 10s);
    ASSERT_TRUE(file.settle(5s));
    EXPECT_EQ(readBytes(ini), before) << "written without a change";

    edit1(*form)->setText(u"/data/typed"_s);
    edit2(*form)->setText(u"  true  "_s);
    spin(*form)->setValue(9);
    box2(*form)->setChecked(true);
    form->resize(600, 500);
    form->move(40, 30);
    ASSERT_TRUE(waitUntil([&] { return form->pos() == QPoint(40, 30); }));
    EXPECT_TRUE(form->IniPropStorage1->savePending());
    time.advance(file, SettingsFile::pause);
    ASSERT_TRUE(file.settle(5s));
    EXPECT_FALSE(form->IniPropStorage1->savePending());
    const QByteArray saved = readBytes(ini);
    EXPECT_EQ(saved.toStdString(),
        "; mine\r\n[Other]\r\nk=v\r\n\r\n[TApplication.Form1]\r\nEdit1_Text=/data/typed\r\n"
        "Edit2_Text=true\r\nSpinEdit1_Value=9\r\nCheckBox1_Checked=0\r\nCheckBox2_Checked=1\r\n"
        "Form1_Height=500\r\nForm1_Width=600\r\nForm1_Left=40\r\nForm1_Top=30\r\n");
    EXPECT_EQ(file.writes(), 1);
    ASSERT_TRUE(form->close());
    EXPECT_EQ(readBytes(ini).toStdString(), saved.toStdString());
    EXPECT_EQ(file.writes(), 1);
}

// A lost display or session manager ends the program by exit(), where the widgets are
// not read any more: what changed since the last save must reach the file all the same.
TEST_F(Settings, TheSaveAtExitWritesWhatASaveWould)
{
    writeBytes(ini, "; mine\r\n[Other]\r\nk = v\r\n[TApplication.Form1]\r\nEdit1_Text=/data/old\r\n");
    auto form = newTimedForm();
    form->show();
    ASSERT_TRUE(waitUntil([&] { return form->isVisible(); }));
    edit1(*form)->setText(u"/data/at exit"_s);
    box1(*form)->setChecked(true);
    form->move(40, 30);
    ASSERT_TRUE(waitUntil([&] { return form->pos() == QPoint(40, 30); }));
    TIniPropStorage& storage = *form->IniPropStorage1;
    EXPECT_TRUE(storage.savePending());
    ASSERT_TRUE(storage.saveAtExit());
    EXPECT_FALSE(storage.savePending());
    const QByteArray atExit = readBytes(ini);
    EXPECT_TRUE(atExit.startsWith("; mine\r\n[Other]\r\nk=v\r\n\r\n[TApplication.Form1]\r\nEdit1_Text=/data/at exit\r\n"
                                  "Edit2_Text=notepad.exe\r\nSpinEdit1_Value=1\r\nCheckBox1_Checked=1\r\n"))
        << atExit.toStdString();
    EXPECT_TRUE(atExit.endsWith("Form1_Left=40\r\nForm1_Top=30\r\n")) << atExit.toStdString();
    storage.SaveSession();
    EXPECT_EQ(readBytes(ini).toStdString(), atExit.toStdString());
    EXPECT_EQ(storage.settingsFile().writes(), 1);
}

// A pasted line break reaches neither the field (where the check would look for a name
// ending in it) nor the settings file (where it would start a line, or a section, of its own).
TEST_F(Settings, APastedLineKeepsItsFirstLineOnly)
{
    auto form = newTimedForm();
    struct Case
    {
        const char* name;
        QLineEdit* field;
        QString before;
        int caret;
        QString pasted;
        QString after;
    };
    // clang-format off
    const Case cases[] = {
        { "ALineFromATerminal", edit1(*form), QString(), 0, u"/data/rec/today.dat\n"_s, u"/data/rec/today.dat"_s },
        { "WindowsLineEnd", edit1(*form), u"/data/"_s, 6, u"rec/today.dat\r\n"_s, u"/data/rec/today.dat"_s },
        { "IntoTheMiddle", edit1(*form), u"/data/.dat"_s, 6, u"rec/today\nsecond line\n"_s, u"/data/rec/today.dat"_s },
        { "SeveralLines", edit2(*form), QString(), 0, u"/tmp/first line\n[Evil]\nEdit2_Text=evil"_s, u"/tmp/first line"_s },
        { "ALoneCarriageReturn", edit2(*form), u"run.sh"_s, 6, u" --now\rmore"_s, u"run.sh --now"_s },
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.field->setText(c.before);
        c.field->setCursorPosition(c.caret);
        QGuiApplication::clipboard()->setText(c.pasted);
        c.field->paste();
        EXPECT_EQ(c.field->text(), c.after);
    }
    edit1(*form)->setText(u"/data/set\r\n"_s);
    EXPECT_EQ(edit1(*form)->text(), u"/data/set"_s);

    SettingsFile& file = form->IniPropStorage1->settingsFile();
    time.advance(file, SettingsFile::pause);
    ASSERT_TRUE(file.settle(5s));
    const QByteArray saved = readBytes(ini);
    EXPECT_TRUE(saved.startsWith("[TApplication.Form1]\r\nEdit1_Text=/data/set\r\nEdit2_Text=run.sh --now\r\n"))
        << saved.toStdString();
    EXPECT_FALSE(saved.contains("Evil")) << saved.toStdString();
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
        // The tests' screen is 1600x1000 at 0,0 (widget_main.cpp).
        { "WhollyOffScreenComesBack", "[TApplication.Form1]\nForm1_Left=-900\nForm1_Top=16\nForm1_Width=300\nForm1_Height=200\n",
          QString(), 1, false, false, QRect(0, 16, 300, 200) },
        // With no saved place, the layout's is moved for the whole window to show.
        { "HugeSizeFitsTheScreen", "[TApplication.Form1]\nForm1_Width=2147483647\nForm1_Height=2147483647\n",
          QString(), 1, false, false, QRect(0, 0, 1600, 1000) },
        { "SavedPlaceStaysWithAHugeSize", "[TApplication.Form1]\nForm1_Left=691\nForm1_Width=2147483647\nForm1_Height=2147483647\n",
          QString(), 1, false, false, QRect(691, 142, 1600, 1000) },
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

TEST_F(Settings, WhereThePlaceCannotBeReadTheReadOneIsSaved)
{
    // Under Wayland the window's place is not known; what Qt reports there is an offset
    // of its own frame. The size is known and saved.
    struct Case
    {
        const char* name;
        QByteArray file;
        QByteArray left, top;
    };
    const Case cases[] = {
        { "SavedPlace", "[TApplication.Form1]\nForm1_Left= 100\nForm1_Top=-2000\n", "100", "-2000" },
        { "NoneSaved", "[TApplication.Form1]\nEdit1_Text=/srv/rec/today.dat\n", "691", "142" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(ini, c.file);
        auto form = newForm();
        form->IniPropStorage1->setPlaceReadable(false);
        form->show();
        form->move(-3, -30);
        form->resize(600, 400);
        ASSERT_TRUE(form->close());
        const QByteArray saved = readBytes(ini);
        const QByteArray lines[]
            = { "Form1_Height=400", "Form1_Width=600", "Form1_Left=" + c.left, "Form1_Top=" + c.top };
        for (const QByteArray& line : lines)
            EXPECT_TRUE(saved.contains("\n" + line + "\r\n")) << line.toStdString() << " in " << saved.toStdString();
    }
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

} // namespace
