// Named-parameter maps: plain values of a record (doubles, 32-bit integers, bools, one enumeration)
// bound by name to the widgets of a dialog. Each value is registered once under a name (its base name
// followed by the record's suffix), and the widget that shows it carries the same object name. A map
// moves every value into its widget, reads them back with validation, enables or disables the widgets
// and writes or reads the values as REG_BINARY values of a registry key.
//
// Within one typed map the names are walked in byte order of the full names ("E1amc_PosPrec" before
// "accLimit"); the maps of a multi-type map in the order they were added. A record with a null suffix
// registers nothing: such instances only hold values.
//
// Numbers are written and read without regard to the process locale (a decimal point, always). A text
// that does not read as a whole, or that its check refuses, leaves the value unchanged, takes the focus
// with its whole text selected and is reported in a warning box titled "Сообщение VELTO".
#pragma once

#include "platform/WinTypes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QObject;
class QString;
class QWidget;
class QLineEdit;
class QCheckBox;
class QGroupBox;

namespace velto::iface {

// How much the generalised mass of a flexible body depends on its elastic displacements.
enum FlexMassDepOnW : std::int32_t { kFlexMassIndependent = 0, kFlexMassLinear = 1, kFlexMassQuadratic = 2 };

// Checks of the values read back.
bool IsPositive(std::int32_t v);
bool IsNonNegative(std::int32_t v);
bool IsPositive(double v);
bool IsNonNegative(double v);

// The text a line edit shows for a value; "incorrect value" for NaN, infinities, ±DBL_MAX and beyond
// and for the ends of the 32-bit range.
QString FormatDoubleText(double value, char format, int precision);
QString FormatLongText(std::int32_t value);
// Reads a text as a whole (leading blanks allowed, nothing after the number; an empty text is 0);
// a 32-bit integer beyond its range saturates at INT32_MIN or INT32_MAX, as strtol does at its ends.
bool ParseDoubleText(const std::string& text, double* out);
bool ParseLongText(const std::string& text, std::int32_t* out);

// The warning of an invalid text: (owner, title, text). The default shows a QMessageBox; tests put
// their own. Returns the previous one.
using WarningSink = std::function<void(QWidget*, const QString&, const QString&)>;
WarningSink SetWarningSink(WarningSink sink);

class BaseSimpleTypeMap {
 public:
  virtual ~BaseSimpleTypeMap() = default;
  virtual bool Contains(const std::string& name) const = 0;
  virtual void ToWidgets(QWidget*) {}
  virtual bool FromWidgets(QWidget*) { return true; }
  virtual void SetEnabled(QObject*, bool) {}
  virtual void SaveToRegistry(HKEY) {}
  virtual void LoadFromRegistry(HKEY) {}
};

// The record of one name: where the value lives, its check, and (doubles) its number format.
template <class T>
struct Val_forQWParamNamesMap {
  T* value = nullptr;
  bool (*check)(T) = nullptr;
  char format = 'g';
  int precision = 10;
};

template <class T>
class QWParamNamesMap_SimpleT : public BaseSimpleTypeMap {
 public:
  // Registers with format 'g' and precision 10.
  void Add(const std::string& name, T* value, bool (*check)(T)) { AddFormatted(name, value, check, 'g', 10); }
  void AddFormatted(const std::string& name, T* value, bool (*check)(T), char format, int precision) {
    values_.emplace(name, Val_forQWParamNamesMap<T>{value, check, format, precision});
  }
  // The address only (bools and the enumeration).
  void AddValue(const std::string& name, T* value) { values_.emplace(name, Val_forQWParamNamesMap<T>{value}); }

  bool Contains(const std::string& name) const override { return values_.count(name) != 0; }
  void ToWidgets(QWidget* parent) override;
  bool FromWidgets(QWidget* parent) override;
  void SetEnabled(QObject* parent, bool on) override;
  void SaveToRegistry(HKEY key) override;
  void LoadFromRegistry(HKEY key) override;

  const std::map<std::string, Val_forQWParamNamesMap<T>>& Values() const { return values_; }

 private:
  std::map<std::string, Val_forQWParamNamesMap<T>> values_;  // byte order of the names
};

// The maps whose names are object names of widgets of class W, in the order they were added.
template <class W>
class QWParamNamesMap_MultiT {
 public:
  virtual ~QWParamNamesMap_MultiT() = default;

  template <class T>
  QWParamNamesMap_SimpleT<T>* AddMap() {
    auto map = std::make_unique<QWParamNamesMap_SimpleT<T>>();
    auto* raw = map.get();
    maps_.push_back(std::move(map));
    return raw;
  }
  void ToWidgets(QWidget* parent) {
    for (auto& m : maps_) m->ToWidgets(parent);
  }
  // Stops at the first map that refuses.
  bool FromWidgets(QWidget* parent) {
    for (auto& m : maps_)
      if (!m->FromWidgets(parent)) return false;
    return true;
  }
  void SetEnabled(QObject* parent, bool on) {
    for (auto& m : maps_) m->SetEnabled(parent, on);
  }
  void SaveToRegistry(HKEY key) {
    for (auto& m : maps_) m->SaveToRegistry(key);
  }
  void LoadFromRegistry(HKEY key) {
    for (auto& m : maps_) m->LoadFromRegistry(key);
  }
  bool Contains(const std::string& name) const {
    for (auto& m : maps_)
      if (m->Contains(name)) return true;
    return false;
  }

 private:
  std::vector<std::unique_ptr<BaseSimpleTypeMap>> maps_;
};

extern template class QWParamNamesMap_SimpleT<double>;
extern template class QWParamNamesMap_SimpleT<std::int32_t>;
extern template class QWParamNamesMap_SimpleT<bool>;
extern template class QWParamNamesMap_SimpleT<FlexMassDepOnW>;

}  // namespace velto::iface
