#pragma once

#include "core/async/task.h"
#include "core/di/di.h"
#include "core/widgets/provider_watcher.h"
#include "features/screen_time/application/app_rules_logic.h"
#include "features/screen_time/domain/app_category.h"

#include <QAbstractListModel>
#include <QDialog>
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace pm {

class AppCategoryNotifier;
class BottomSheet;
class NameColorSelector;
class SwitchButton;
class WrapBox;

// ---- multi-application picker ----

// The picker's rows: checkable applications (name, bundle id, icon) in the picker's order.
class PickerAppsModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { bundleIdRole = Qt::UserRole + 1, iconRole };
  explicit PickerAppsModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
  void setApps(QList<DetectedApp> apps);
  void setSelected(const QStringList* selected) { _selected = selected; }
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  void refreshChecks();
  const QList<DetectedApp>& apps() const { return _apps; }

 private:
  QList<DetectedApp> _apps;
  mutable QHash<QString, QImage> _icons;  // decoded once per dialog
  const QStringList* _selected = nullptr;
};

// "Select apps (n selected)": a search field and the detected applications to tick.
class MultiAppPickerDialog : public QDialog {
  Q_OBJECT
 public:
  MultiAppPickerDialog(QList<DetectedApp> apps, QStringList selected, QWidget* parent = nullptr);
  const QStringList& selected() const { return _selected; }
  QLineEdit* searchField() const { return _search; }
  QListView* list() const { return _list; }
  QWidget* emptyState() const { return _empty; }
  QPushButton* doneButton() const { return _done; }
  QPushButton* cancelButton() const { return _cancel; }
  QLabel* titleLabel() const { return _title; }
  // The bundle ids listed, in order.
  QStringList shownBundleIds() const;
  void toggle(const QString& bundleId);

 private:
  void refresh();
  void updateCounts();
  QList<DetectedApp> _apps;
  QStringList _selected;
  PickerAppsModel* _model;
  QLabel* _title;
  QLineEdit* _search;
  QListView* _list;
  QWidget* _empty;
  QPushButton* _done;
  QPushButton* _cancel;
};

// Opens the dialog over `context`'s window; `onDone` gets the selection on "Done", none otherwise.
MultiAppPickerDialog* openMultiAppPicker(QWidget* context, QList<DetectedApp> apps, QStringList selected,
                                         std::function<void(std::optional<QStringList>)> onDone);

// The chosen applications as chips (or "Select apps…"); a click opens the picker.
class MultiAppPickerField : public QFrame {
  Q_OBJECT
 public:
  MultiAppPickerField(QList<DetectedApp> apps, std::function<void(QStringList)> onChange,
                      QWidget* parent = nullptr);
  void setSelected(QStringList selected);
  const QStringList& selected() const { return _selected; }
  // The detected applications, in their order, whose bundle id is selected.
  QList<DetectedApp> selectedApps() const;
  MultiAppPickerDialog* openPicker();
  QList<QWidget*> chips() const;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void rebuild();
  QList<DetectedApp> _apps;
  QStringList _selected;
  std::function<void(QStringList)> _onChange;
  QVBoxLayout* _body;
};

// ---- rule sheet ----

// Adds, edits or deletes one rule; categories and subcategories can be added or edited on the way.
class RuleSheet : public QWidget {
  Q_OBJECT
 public:
  using Save = std::function<Task<>(QString pattern, RuleMatchType matchType, QString categoryId,
                                    QString subcategoryId)>;
  using Delete = std::function<Task<>()>;

  RuleSheet(std::optional<AppCategoryRule> rule, ProviderContainer& container, Save save, Delete remove,
            QWidget* parent = nullptr);

  RuleMatchType matchType() const { return _matchType; }
  QString categoryId() const { return _categoryId; }
  QString subcategoryId() const { return _subcategoryId; }
  const QStringList& selectedBundleIds() const { return _selectedBundleIds; }
  QString effectivePattern() const;

  void chooseMatchType(RuleMatchType type);
  QPushButton* saveButton() const { return _save; }
  QToolButton* deleteButton() const { return _delete; }
  QLineEdit* patternField() const { return _pattern; }
  MultiAppPickerField* appsField() const { return _apps; }
  NameColorSelector* categorySelector() const { return _categories; }
  NameColorSelector* subcategorySelector() const { return _subcategories; }
  QPushButton* matchTypeButton(RuleMatchType type) const;
  void refresh();

 Q_SIGNALS:
  // The rule was saved or deleted: the owner closes the sheet.
  void done();

 private:
  void refreshButton();
  void runAndClose(std::function<Task<>()> action);
  std::optional<AppCategoryRule> _rule;
  ProviderContainer* _container;
  Save _saveAction;
  Delete _deleteAction;
  Subscription _watch;
  RuleMatchType _matchType;
  QString _categoryId;
  QString _subcategoryId;
  QStringList _selectedBundleIds;
  QList<DetectedApp> _detected;
  bool _busy = false;

  QLabel* _patternLabel;
  QLineEdit* _pattern;
  MultiAppPickerField* _apps;
  NameColorSelector* _categories;
  NameColorSelector* _subcategories;
  QPushButton* _save;
  QToolButton* _delete = nullptr;
  QButtonGroup* _types;
};

// Opens the rule sheet for `rule` (none: a new rule) over `context`'s window, with the list's save and
// delete actions; `onClosed` runs when the sheet has gone.
BottomSheet* openRuleSheet(QWidget* context, ProviderContainer& container,
                           std::optional<AppCategoryRule> rule, std::function<void()> onClosed = {});

// ---- categories sheet ----

// The categories with their subcategories, each with a delete button.
class CategoriesSheet : public ConsumerWidget {
  Q_OBJECT
 public:
  static constexpr double kOpenFraction = 0.6;
  explicit CategoriesSheet(ProviderContainer* container = nullptr, QWidget* parent = nullptr);

 protected:
  void build(WidgetRef& ref) override;
  void showEvent(QShowEvent* event) override;
  // Dragging the top of the sheet makes it taller or shorter.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  double _fraction = kOpenFraction;
  std::optional<int> _dragFrom;
  void confirmThen(const QString& name, const QString& message, std::function<void()> onYes);
  QVBoxLayout* _list;
};

BottomSheet* openCategoriesSheet(QWidget* context, ProviderContainer* container = nullptr);

// ---- rules list ----

// The drag handle of a rule row: pressing and moving it drags the row.
class RuleDragHandle : public QLabel {
  Q_OBJECT
 public:
  explicit RuleDragHandle(QWidget* parent = nullptr);
  std::function<void(QPoint globalPos)> onPress, onMove, onRelease;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// One rule: handle, switch, kind, pattern, where it sends applications and what it matches.
class RuleRow : public QFrame {
  Q_OBJECT
 public:
  RuleRow(const RuleRowModel& model, bool unfolded, QWidget* parent = nullptr);
  const AppCategoryRule& rule() const { return _rule; }
  RuleDragHandle* handle() const { return _handle; }
  SwitchButton* enabledSwitch() const { return _switch; }
  QWidget* matchedButton() const { return _matched; }
  std::function<void()> onOpen, onToggle, onFoldChange;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  AppCategoryRule _rule;
  RuleDragHandle* _handle;
  SwitchButton* _switch;
  QWidget* _matched;
};

// The user's categorisation rules in order, reorderable by their handles; full page or embedded in
// another page (then it is as high as its rows and does not scroll).
class AppRulesList : public ConsumerWidget {
  Q_OBJECT
 public:
  static constexpr int kBottomSpace = 80;
  explicit AppRulesList(bool embedded = false, ProviderContainer* container = nullptr,
                        QWidget* parent = nullptr);

  bool embedded() const { return _embedded; }
  QList<RuleRow*> rows() const;
  const QSet<QString>& unfolded() const { return _unfolded; }
  QToolButton* addButton() const { return _add; }
  QToolButton* manageButton() const { return _manage; }
  const RuleMatchCache& matchCache() const { return _cache; }

  BottomSheet* showRuleSheet(std::optional<AppCategoryRule> rule = std::nullopt);
  BottomSheet* showCategoriesSheet();
  // A row taken from `from` and dropped before the row at `insertBefore`.
  void dropRow(int from, int insertBefore);

 protected:
  void build(WidgetRef& ref) override;

 private:
  void dragMoved(QPoint globalPos);
  int insertIndexAt(QPoint globalPos) const;
  bool _embedded;
  QSet<QString> _unfolded;
  RuleMatchCache _cache;
  QToolButton* _manage;
  QToolButton* _add;
  QScrollArea* _scroll = nullptr;
  QWidget* _rowsHost;
  QVBoxLayout* _rowsLayout;
  QFrame* _dropLine;
  std::optional<int> _dragFrom;
  int _dropBefore = -1;
};

// The rules list as a page of its own.
class AppCategoryScreen : public QWidget {
  Q_OBJECT
 public:
  explicit AppCategoryScreen(ProviderContainer* container = nullptr, QWidget* parent = nullptr);
  AppRulesList* list() const { return _list; }

 private:
  AppRulesList* _list;
};

}  // namespace pm
