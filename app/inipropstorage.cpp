// Where the settings are restored at start and saved at the end (see inipropstorage.h).
#include "inipropstorage.h"

#include "settings/sessionvalues.h"
#include "settings/settingsfile.h"

#include <QCheckBox>
#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QSpinBox>

namespace {

// Properties as the window's list names them, with their declared spelling (which
// the keys use), whether a component has them, and how they are read as text and
// set from text. Setting goes through the widgets' own setters, which emit only
// signals no handler of the program listens to.
struct Property
{
    const char* name;
    bool (*has)(QObject*);
    QString (*read)(QObject*);
    void (*write)(QObject*, const QString&);
};

template <typename W>
bool is(QObject* o)
{
    return qobject_cast<W*>(o) != nullptr;
}

template <typename W>
W* as(QObject* o)
{
    return static_cast<W*>(o);
}

// For a window, Left/Top are its outer frame's corner and Width/Height its size
// inside the frame, menu bar included: what QWidget::pos() and size() hold.
const Property properties[] = {
    { "Text", is<QLineEdit>, [](QObject* o) { return as<QLineEdit>(o)->text(); },
        [](QObject* o, const QString& v) { as<QLineEdit>(o)->setText(v); } },
    { "Value", is<QSpinBox>, [](QObject* o) { return textOfWholeNumber(as<QSpinBox>(o)->value()); },
        [](QObject* o, const QString& v) { as<QSpinBox>(o)->setValue(wholeNumberFromText(v)); } },
    { "Checked", is<QCheckBox>, [](QObject* o) { return textOfYesNo(as<QCheckBox>(o)->isChecked()); },
        [](QObject* o, const QString& v) { as<QCheckBox>(o)->setChecked(yesNoFromText(v)); } },
    { "Height", is<QWidget>, [](QObject* o) { return textOfWholeNumber(as<QWidget>(o)->height()); },
        [](QObject* o, const QString& v) {
            QWidget* w = as<QWidget>(o);
            w->resize(w->width(), wholeNumberFromText(v));
        } },
    { "Width", is<QWidget>, [](QObject* o) { return textOfWholeNumber(as<QWidget>(o)->width()); },
        [](QObject* o, const QString& v) {
            QWidget* w = as<QWidget>(o);
            w->resize(wholeNumberFromText(v), w->height());
        } },
    { "Left", is<QWidget>, [](QObject* o) { return textOfWholeNumber(as<QWidget>(o)->x()); },
        [](QObject* o, const QString& v) {
            QWidget* w = as<QWidget>(o);
            w->move(wholeNumberFromText(v), w->y());
        } },
    { "Top", is<QWidget>, [](QObject* o) { return textOfWholeNumber(as<QWidget>(o)->y()); },
        [](QObject* o, const QString& v) {
            QWidget* w = as<QWidget>(o);
            w->move(w->x(), wholeNumberFromText(v));
        } },
};

bool sameName(const QString& a, const QString& b) { return sameIniName(a.toUtf8(), b.toUtf8()); }

} // namespace

struct TIniPropStorage::Item
{
    QObject* component;
    const Property* property;
    QString key;
};

namespace {

using Item = TIniPropStorage::Item;

QList<Item> resolveItems(QMainWindow* form, const QString& list)
{
    const QList<QObject*> components = form->findChildren<QObject*>();
    QList<Item> items;
    for (const SessionItemName& name : sessionItemNames(list, form->objectName())) {
        QObject* component = nullptr;
        if (sameName(name.component, form->objectName())) {
            component = form;
        } else {
            for (QObject* candidate : components) {
                if (sameName(name.component, candidate->objectName())) {
                    component = candidate;
                    break;
                }
            }
        }
        if (!component)
            continue;
        for (const Property& property : properties) {
            if (sameName(name.property, QLatin1String(property.name)) && property.has(component)) {
                items.append({ component, &property,
                    component->objectName() + QLatin1Char('_') + QLatin1String(property.name) });
                break;
            }
        }
    }
    return items;
}

// The window's own Left or Top: its place on the screen.
bool isWindowPlace(QMainWindow* form, const Item& item)
{
    const QLatin1String name(item.property->name);
    return item.component == form && (name == QLatin1String("Left") || name == QLatin1String("Top"));
}

} // namespace

TIniPropStorage::TIniPropStorage(QMainWindow* form, QString iniFileName, QString folderBase)
    : QObject(form)
    , m_form(form)
    , m_iniFileName(std::move(iniFileName))
    , m_folderBase(std::move(folderBase))
    , m_sessionProperties(QStringLiteral(
          "Edit1.Text;Edit2.Text;SpinEdit1.Value;CheckBox1.Checked;CheckBox2.Checked;Height;Width;Left;Top"))
    , m_disk(std::make_unique<SettingsDisk>())
    , m_exitSave(std::make_unique<ExitSave>())
    // Under Wayland a program is never told where its window is: what Qt reports there
    // is an offset of its own frame.
    , m_placeReadable(QGuiApplication::platformName() != QLatin1String("wayland"))
{ }

TIniPropStorage::~TIniPropStorage() = default;

QString TIniPropStorage::sectionName() const
{
    // The chain of owners up to the first one without a name, which gives its class
    // name instead: the application object, so "TApplication.Form1".
    QString name;
    const QObject* element = m_form;
    while (element) {
        const bool named = !element->objectName().isEmpty();
        const QString part = named ? element->objectName() : QLatin1String(element->metaObject()->className());
        name = name.isEmpty() ? part : part + QLatin1Char('.') + name;
        if (!named)
            break;
        const QObject* owner = element->parent();
        if (!owner && element != QCoreApplication::instance())
            owner = QCoreApplication::instance();
        element = owner;
    }
    return name;
}

void TIniPropStorage::RestoreSession()
{
    const IniImage image = m_disk->load(iniFileName());
    const QString section = sectionName();
    const QList<Item> items = resolveItems(m_form, m_sessionProperties);
    for (const Item& item : items) {
        // A missing key re-applies the current value, which only loses outer blanks.
        const std::optional<QString> stored = iniValue(image, section, item.key);
        const QString text = trimControls(stored ? *stored : item.property->read(item.component));
        if (isWindowPlace(m_form, item)) {
            m_placeRead.append({ item.key, text });
            m_placeSaved = m_placeSaved || stored.has_value();
        }
        item.property->write(item.component, text);
    }
    m_restored = true;
    m_image = image;
    m_items = items;
    // What the file would hold now, kept up to date from here on, for an end that leaves
    // no time to work it out.
    watchChanges();
    prepareExitSave();
}

SessionValues TIniPropStorage::currentValues(const QList<Item>& items) const
{
    SessionValues values;
    for (const Item& item : items) {
        QString text = trimControls(item.property->read(item.component));
        // Where the window's place cannot be read, the place read at start is kept.
        if (!m_placeReadable && isWindowPlace(m_form, item)) {
            for (const auto& [key, read] : std::as_const(m_placeRead)) {
                if (key == item.key)
                    text = read;
            }
        }
        values.append({ item.key, text });
    }
    return values;
}

void TIniPropStorage::SaveSession()
{
    if (!m_restored)
        return;
    // The values are read here, on the window's thread; only the file is handled away from it.
    const SessionValues values = currentValues(resolveItems(m_form, m_sessionProperties));
    QByteArray written;
    // A failed write leaves the previous file whole and is not reported.
    const bool saved = m_disk->update(
        iniFileName(), m_folderBase,
        [section = sectionName(), values](const IniImage& image) { return sessionBytes(image, section, values); },
        &written);
    if (!saved)
        return;
    // The file as just written is what a save at the very end builds on.
    m_image = readIni(written);
    m_exitSave->saved(written);
    prepareExitSave();
}

void TIniPropStorage::prepareExitSave()
{
    if (!m_restored)
        return;
    if (const std::optional<QByteArray> bytes = sessionBytes(m_image, sectionName(), currentValues(m_items)))
        m_exitSave->prepare(iniFileName(), m_folderBase, *bytes);
}

bool TIniPropStorage::saveAtExit() noexcept { return m_exitSave->run(SettingsDisk::defaultTimeout); }

bool TIniPropStorage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_form && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        prepareExitSave();
    return QObject::eventFilter(watched, event);
}

void TIniPropStorage::watchChanges()
{
    for (const Item& item : m_items) {
        QObject* c = item.component;
        if (c == m_form)
            continue;
        if (auto* edit = qobject_cast<QLineEdit*>(c))
            connect(edit, &QLineEdit::textChanged, this, &TIniPropStorage::prepareExitSave);
        else if (auto* spin = qobject_cast<QSpinBox*>(c))
            connect(spin, &QSpinBox::valueChanged, this, &TIniPropStorage::prepareExitSave);
        else if (auto* box = qobject_cast<QCheckBox*>(c))
            connect(box, &QCheckBox::toggled, this, &TIniPropStorage::prepareExitSave);
    }
    m_form->installEventFilter(this);
}
