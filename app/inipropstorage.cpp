// The main window's fields and place mapped to the settings file's values (see inipropstorage.h).
#include "inipropstorage.h"

#include "settings/sessionvalues.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QSpinBox>

#include <functional>

namespace {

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

// Connects a widget's change signal to a function.
template <typename W, auto signal>
void on(QObject* component, QObject* context, const std::function<void()>& changed)
{
    QObject::connect(as<W>(component), signal, context, changed);
}

// One persistent property: whether a component has it, how it is read as text and set
// from text, and how its changes are seen. Setting goes through the widgets' own setters,
// which emit only signals no handler of the program listens to.
struct Persistent
{
    const char* component; // null: the window itself
    const char* property; // as the component declares it, which the key uses
    bool (*has)(QObject*);
    QString (*read)(QObject*);
    void (*write)(QObject*, const QString&);
    // Null for the window's own place and size, which its Move and Resize events report.
    void (*watch)(QObject* component, QObject* context, const std::function<void()>& changed);
};

QString lineText(QObject* o) { return as<QLineEdit>(o)->text(); }
void setLineText(QObject* o, const QString& v) { as<QLineEdit>(o)->setText(v); }
QString checkedText(QObject* o) { return textOfYesNo(as<QCheckBox>(o)->isChecked()); }
void setChecked(QObject* o, const QString& v) { as<QCheckBox>(o)->setChecked(yesNoFromText(v)); }

// The main window's persistent properties, in the order they are read and written: each
// row is part of the window's list unless that list is set otherwise, and brings the
// signal that tells its changes, so a property cannot be saved without being watched.
// For a window, Left/Top are its outer frame's corner and Width/Height its size inside
// the frame, menu bar included: what QWidget::pos() and size() hold.
const Persistent persistent[] = {
    { "Edit1", "Text", is<QLineEdit>, lineText, setLineText, on<QLineEdit, &QLineEdit::textChanged> },
    { "Edit2", "Text", is<QLineEdit>, lineText, setLineText, on<QLineEdit, &QLineEdit::textChanged> },
    { "SpinEdit1", "Value", is<QSpinBox>, [](QObject* o) { return textOfWholeNumber(as<QSpinBox>(o)->value()); },
        [](QObject* o, const QString& v) { as<QSpinBox>(o)->setValue(wholeNumberFromText(v)); },
        on<QSpinBox, &QSpinBox::valueChanged> },
    { "CheckBox1", "Checked", is<QCheckBox>, checkedText, setChecked, on<QCheckBox, &QCheckBox::toggled> },
    { "CheckBox2", "Checked", is<QCheckBox>, checkedText, setChecked, on<QCheckBox, &QCheckBox::toggled> },
    { nullptr, "Height", is<QWidget>, [](QObject* o) { return textOfWholeNumber(as<QWidget>(o)->height()); },
        [](QObject* o, const QString& v) {
            QWidget* w = as<QWidget>(o);
            w->resize(w->width(), wholeNumberFromText(v));
        },
        nullptr },
    { nullptr, "Width", is<QWidget>, [](QObject* o) { return textOfWholeNumber(as<QWidget>(o)->width()); },
        [](QObject* o, const QString& v) {
            QWidget* w = as<QWidget>(o);
            w->resize(wholeNumberFromText(v), w->height());
        },
        nullptr },
    { nullptr, "Left", is<QWidget>, [](QObject* o) { return textOfWholeNumber(as<QWidget>(o)->x()); },
        [](QObject* o, const QString& v) {
            QWidget* w = as<QWidget>(o);
            w->move(wholeNumberFromText(v), w->y());
        },
        nullptr },
    { nullptr, "Top", is<QWidget>, [](QObject* o) { return textOfWholeNumber(as<QWidget>(o)->y()); },
        [](QObject* o, const QString& v) {
            QWidget* w = as<QWidget>(o);
            w->move(w->x(), wholeNumberFromText(v));
        },
        nullptr },
};

QString defaultSessionProperties()
{
    QStringList names;
    for (const Persistent& row : persistent)
        names << (row.component ? QLatin1String(row.component) + QLatin1Char('.') : QString())
                + QLatin1String(row.property);
    return names.join(QLatin1Char(';'));
}

bool sameName(const QString& a, const QString& b) { return sameIniName(a.toUtf8(), b.toUtf8()); }

} // namespace

struct TIniPropStorage::Item
{
    QObject* component;
    const Persistent* row;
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
        for (const Persistent& row : persistent) {
            const bool rowOfComponent = row.component
                ? component != form && component->objectName() == QLatin1String(row.component)
                : component == form;
            if (rowOfComponent && sameName(name.property, QLatin1String(row.property)) && row.has(component)) {
                items.append(
                    { component, &row, component->objectName() + QLatin1Char('_') + QLatin1String(row.property) });
                break;
            }
        }
    }
    return items;
}

// The window's own Left or Top: its place on the screen.
bool isWindowPlace(const Item& item)
{
    const QLatin1String name(item.row->property);
    return !item.row->component && (name == QLatin1String("Left") || name == QLatin1String("Top"));
}

} // namespace

TIniPropStorage::TIniPropStorage(
    QMainWindow* form, QString iniFileName, QString folderBase, SettingsFile::Timing timing)
    : QObject(form)
    , m_form(form)
    , m_sessionProperties(defaultSessionProperties())
    // Under Wayland a program is never told where its window is: what Qt reports there
    // is an offset of its own frame.
    , m_placeReadable(QGuiApplication::platformName() != QLatin1String("wayland"))
{
    m_file = new SettingsFile(std::move(iniFileName), std::move(folderBase), sectionName(), std::move(timing),
        SettingsDisk::defaultTimeout, this);
}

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
    const IniImage image = m_file->load();
    const QString section = sectionName();
    const QList<Item> items = resolveItems(m_form, m_sessionProperties);
    for (const Item& item : items) {
        // A missing key re-applies the current value, which only loses outer blanks.
        const std::optional<QString> stored = iniValue(image, section, item.key);
        const QString text = trimControls(stored ? *stored : item.row->read(item.component));
        if (isWindowPlace(item)) {
            m_placeRead.append({ item.key, text });
            m_placeSaved = m_placeSaved || stored.has_value();
        }
        item.row->write(item.component, text);
    }
    m_restored = true;
    m_items = items;
    // Restoring is no change: the file learns the values as they now stand, and only what
    // changes from here on is saved before the close.
    m_file->start(currentValues());
    watchChanges();
}

QString TIniPropStorage::valueOf(const Item& item) const
{
    // Where the window's place cannot be read, the place read at start is kept.
    if (!m_placeReadable && isWindowPlace(item)) {
        for (const auto& [key, read] : m_placeRead) {
            if (key == item.key)
                return read;
        }
    }
    return trimControls(item.row->read(item.component));
}

SessionValues TIniPropStorage::currentValues() const
{
    SessionValues values;
    for (const Item& item : m_items)
        values.append({ item.key, valueOf(item) });
    return values;
}

void TIniPropStorage::SaveSession()
{
    if (!m_restored)
        return;
    // The values are read here, on the window's thread; only the file is handled away from it.
    m_file->saveNow(currentValues());
}

bool TIniPropStorage::saveAtExit() noexcept { return m_file->flush(SettingsDisk::defaultTimeout); }

bool TIniPropStorage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_form && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        windowChanged();
    return QObject::eventFilter(watched, event);
}

void TIniPropStorage::windowChanged()
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i].component == m_form)
            m_file->change(i, valueOf(m_items[i]));
    }
}

void TIniPropStorage::watchChanges()
{
    for (int i = 0; i < m_items.size(); ++i) {
        const Item& item = m_items[i];
        if (item.row->watch)
            item.row->watch(item.component, this, [this, i] { m_file->change(i, valueOf(m_items[i])); });
    }
    m_form->installEventFilter(this);
}
