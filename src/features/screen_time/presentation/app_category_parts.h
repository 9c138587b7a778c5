#pragma once

#include "core/widgets/elided_label.h"
#include "core/async/task.h"
#include "features/screen_time/domain/app_category.h"

#include <QColor>
#include <QDialog>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QPainter;
class QPushButton;
class QToolButton;

namespace pm {

// Icon bytes larger than this, or images wider or higher than kMaxAppIconSide, are not decoded.
inline constexpr qsizetype kMaxAppIconBytes = 1024 * 1024;
inline constexpr int kMaxAppIconSide = 1024;

// The stored icon as an image; a null image when there are no bytes, too many, or they do not decode.
QImage decodeAppIcon(const std::optional<QByteArray>& bytes);
// The letter tile's text: the name's first whole character (a surrogate pair or a base letter with its
// marks stays together) in upper case, "?" for an empty name.
QString appIconLetter(const QString& name);
// Draws the icon, or the letter tile when `image` is null, into `box` with corners of 0.22 × its side.
void paintAppIcon(QPainter& painter, const QRectF& box, const QImage& image, const QString& letter,
                  std::optional<QColor> background);

// An application's stored icon, or a letter tile when it has none (or it cannot be read).
class AppIconWidget : public QWidget {
  Q_OBJECT
 public:
  AppIconWidget(const DetectedApp& app, int size, std::optional<QColor> background = std::nullopt,
                QWidget* parent = nullptr);
  bool showsImage() const { return !_image.isNull(); }
  const QString& letter() const { return _letter; }
  QSize sizeHint() const override { return {_size, _size}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage _image;
  QString _letter;
  int _size;
  std::optional<QColor> _background;
};

// A small tinted label: the colour at alpha 30 behind, at alpha 100 around, a 7-pixel dot and the text.
class ColorBadge : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxLabelWidth = 160;
  ColorBadge(QColor color, const QString& label, QWidget* parent = nullptr);
  const QString& label() const { return _label; }
  QColor color() const { return _color; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont badgeFont() const;
  QColor _color;
  QString _label;
};

// One detected application: its icon at 20, its name and, with a delete action, a close button; the
// bundle id shows on hover.
class AppChip : public QFrame {
  Q_OBJECT
 public:
  explicit AppChip(const DetectedApp& app, std::function<void()> onDelete = {}, QWidget* parent = nullptr);
  QToolButton* deleteButton() const { return _delete; }
  const QString& bundleId() const { return _bundleId; }

 private:
  QString _bundleId;
  QToolButton* _delete = nullptr;
};

// Children laid out in wrapped rows at their size hints.
class WrapBox : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kGap = 6;
  explicit WrapBox(QWidget* parent = nullptr);
  void add(QWidget* child);
  QList<QWidget*> items() const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
};

// "New" or "Edit": a name and a colour; "Add" or "Save" runs the owner's action and closes.
class NameColorDialog : public QDialog {
  Q_OBJECT
 public:
  static constexpr QRgb kNewColor = 0xFF2196F3;
  using Submit = std::function<Task<>(QString name, QColor color)>;

  NameColorDialog(std::optional<QString> existingName, QColor color, Submit submit,
                  QWidget* parent = nullptr);
  QLineEdit* nameField() const { return _name; }
  QPushButton* colorDot() const { return _dot; }
  QPushButton* acceptButton() const { return _accept; }
  QPushButton* cancelButton() const { return _cancel; }
  QColor color() const { return _color; }
  void setColor(QColor color);

 private:
  void submit();
  Submit _submit;
  QColor _color;
  QLineEdit* _name;
  QPushButton* _dot;
  QPushButton* _accept;
  QPushButton* _cancel;
};

// A drop-down of named, coloured items with "Edit" and "New" buttons beside it. It stores nothing:
// choosing, adding and editing go to the owner's actions.
class NameColorSelector : public QWidget {
  Q_OBJECT
 public:
  struct Item {
    QString id;
    QString name;
    QColor color;
    bool operator==(const Item&) const = default;
  };
  struct Options {
    QList<Item> items;
    QString selectedId;
    bool offerNone = false;
    std::function<void(QString id)> onSelect;
    std::function<Task<>(QString name, QColor color)> onAdd;
    std::function<Task<>(Item item, QString name, QColor color)> onEdit;
  };

  // The items of any record type through its accessors.
  template <typename T, typename Id, typename Name, typename Color>
  static QList<Item> itemsOf(const QList<T>& list, Id id, Name name, Color color) {
    QList<Item> out;
    for (const T& t : list) out.append(Item{id(t), name(t), color(t)});
    return out;
  }

  explicit NameColorSelector(Options options, QWidget* parent = nullptr);
  void setOptions(Options options);

  QComboBox* comboBox() const { return _combo; }
  QToolButton* editButton() const { return _edit; }
  QToolButton* newButton() const { return _new; }
  // The id shown, or none when the drop-down shows no value.
  std::optional<QString> shownId() const;
  // Opens the dialog for `existing`, or for a new item.
  NameColorDialog* showDialog(std::optional<Item> existing = std::nullopt);

 private:
  void refill();
  std::optional<Item> selectedItem() const;
  Options _options;
  QComboBox* _combo;
  QToolButton* _edit;
  QToolButton* _new;
  bool _filling = false;
};

// A round swatch of the colour as an icon.
QPixmap colorDotPixmap(QColor color, int size, qreal dpr = 1.0);

}  // namespace pm
