#include "Interface/ParamNamesMap.h"

#include "platform/WinRegistry.h"

#include <QtCore/QString>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>

#include <cerrno>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>

namespace velto::iface {

namespace {

const QString& IncorrectValue() {
  static const QString text = QStringLiteral("incorrect value");
  return text;
}

// The "C" locale for number conversions, whatever the process locale is.
locale_t CLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

WarningSink& Sink() {
  static WarningSink sink;
  return sink;
}

void Warn(QWidget* owner, const QString& text) {
  const QString title = QObject::tr("Сообщение VELTO");
  const QString message = QObject::tr("Строка \"") + text + QObject::tr("\" содержит некорректные данные");
  if (Sink()) {
    Sink()(owner, title, message);
    return;
  }
  QMessageBox::warning(owner, title, message, QMessageBox::Ok, QMessageBox::NoButton);
}

template <class W>
W* Find(QWidget* parent, const std::string& name) {
  return parent != nullptr ? parent->findChild<W*>(QString::fromLatin1(name.c_str())) : nullptr;
}

// Shows the refusal of a line edit's text: focus, whole text selected, the warning.
void Refuse(QWidget* parent, QLineEdit* edit) {
  edit->setFocus(Qt::OtherFocusReason);
  edit->setSelection(0, edit->text().length());
  Warn(parent, edit->text());
}

template <class T>
bool ReadFromLineEdit(QWidget* parent, const std::string& name, T* address, bool (*check)(T)) {
  QLineEdit* edit = Find<QLineEdit>(parent, name);
  if (edit == nullptr) return true;  // nothing shows it: nothing to read
  T value{};
  bool ok = false;
  if constexpr (std::is_same_v<T, double>)
    ok = ParseDoubleText(edit->text().toStdString(), &value);
  else
    ok = ParseLongText(edit->text().toStdString(), &value);
  if (ok && (check == nullptr || check(value))) {
    *address = value;
    return true;
  }
  Refuse(parent, edit);
  return false;
}

}  // namespace

bool IsPositive(std::int32_t v) { return v > 0; }
bool IsNonNegative(std::int32_t v) { return v >= 0; }
bool IsPositive(double v) { return v > 0.0; }
bool IsNonNegative(double v) { return v >= 0.0; }

QString FormatDoubleText(double value, char format, int precision) {
  if (std::isnan(value) || !std::isfinite(value) || !(value > -DBL_MAX && value < DBL_MAX)) return IncorrectValue();
  return QString::number(value, format, precision);  // QString::number is locale-free
}

QString FormatLongText(std::int32_t value) {
  if (value == std::numeric_limits<std::int32_t>::min() || value == std::numeric_limits<std::int32_t>::max())
    return IncorrectValue();
  return QString::number(value);
}

bool ParseDoubleText(const std::string& text, double* out) {
  const char* begin = text.c_str();
  char* end = nullptr;
  const double v = strtod_l(begin, &end, CLocale());
  if (static_cast<std::size_t>(end - begin) != text.size()) return false;
  *out = v;
  return true;
}

bool ParseLongText(const std::string& text, std::int32_t* out) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long long v = strtoll_l(begin, &end, 10, CLocale());
  if (static_cast<std::size_t>(end - begin) != text.size()) return false;
  constexpr long long lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
  *out = static_cast<std::int32_t>(v < lo ? lo : v > hi ? hi : v);
  return true;
}

WarningSink SetWarningSink(WarningSink sink) {
  WarningSink previous = std::move(Sink());
  Sink() = std::move(sink);
  return previous;
}

// ---- per value type

template <class T>
void QWParamNamesMap_SimpleT<T>::ToWidgets(QWidget* parent) {
  for (const auto& [name, v] : values_) {
    if constexpr (std::is_same_v<T, double>) {
      if (auto* edit = Find<QLineEdit>(parent, name)) edit->setText(FormatDoubleText(*v.value, v.format, v.precision));
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
      if (auto* edit = Find<QLineEdit>(parent, name)) edit->setText(FormatLongText(*v.value));
    } else if constexpr (std::is_same_v<T, bool>) {
      if (auto* box = Find<QCheckBox>(parent, name)) box->setCheckState(*v.value ? Qt::Checked : Qt::Unchecked);
    }
    // The enumeration's group box is moved by its dialog.
  }
}

template <class T>
bool QWParamNamesMap_SimpleT<T>::FromWidgets(QWidget* parent) {
  for (const auto& [name, v] : values_) {
    if constexpr (std::is_same_v<T, double> || std::is_same_v<T, std::int32_t>) {
      if (!ReadFromLineEdit<T>(parent, name, v.value, v.check)) return false;
    } else if constexpr (std::is_same_v<T, bool>) {
      if (auto* box = Find<QCheckBox>(parent, name)) *v.value = box->checkState() == Qt::Checked;
    }
  }
  return true;
}

template <class T>
void QWParamNamesMap_SimpleT<T>::SetEnabled(QObject* parent, bool on) {
  if (parent == nullptr) return;
  for (const auto& entry : values_)
    if (auto* w = parent->findChild<QWidget*>(QString::fromLatin1(entry.first.c_str()))) w->setEnabled(on);
}

template <class T>
void QWParamNamesMap_SimpleT<T>::SaveToRegistry(HKEY key) {
  for (const auto& [name, v] : values_)
    RegSetValueEx(key, name.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(v.value), sizeof(T));
}

template <class T>
void QWParamNamesMap_SimpleT<T>::LoadFromRegistry(HKEY key) {
  for (const auto& [name, v] : values_) {
    DWORD type = 0, size = 0;
    if (RegQueryValueEx(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) continue;
    // A value of another width is not this field's: it is left alone.
    if (size != sizeof(T)) continue;
    unsigned char bytes[sizeof(T)] = {};
    if (RegQueryValueEx(key, name.c_str(), nullptr, &type, bytes, &size) != ERROR_SUCCESS) continue;
    if constexpr (std::is_same_v<T, bool>)
      *v.value = bytes[0] != 0;
    else
      std::memcpy(v.value, bytes, sizeof(T));
  }
}

template class QWParamNamesMap_SimpleT<double>;
template class QWParamNamesMap_SimpleT<std::int32_t>;
template class QWParamNamesMap_SimpleT<bool>;
template class QWParamNamesMap_SimpleT<FlexMassDepOnW>;

}  // namespace velto::iface
