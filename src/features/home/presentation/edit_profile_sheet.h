#pragma once

#include "core/di/di.h"

#include <QByteArray>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace pm {

class BottomSheet;
class GroupSpinner;
class UserAvatar;

// Asks for one image file: calls `done` with its path, or with none when the dialog was cancelled. The
// default opens a file dialog for "*.jpg *.jpeg *.png *.webp" over `parent`'s window; tests answer a path.
using ImagePathChooser =
    std::function<void(QWidget* parent, std::function<void(std::optional<QString>)> done)>;
extern const Provider<ImagePathChooser> imagePathChooserProvider;

// A picked image file: its whole content and its name (the last path component).
struct PickedImage {
  QByteArray bytes;
  QString fileName;
};

// The largest image the server takes as an avatar.
inline constexpr qint64 kMaxAvatarBytes = 5 * 1024 * 1024;

// Reads the file at `path` and checks it before anything is uploaded: it must be readable, no larger
// than kMaxAvatarBytes, and decode as a jpeg, png or webp image. Otherwise `error` says why.
struct ImageFileRead {
  std::optional<PickedImage> image;
  QString error;
};
ImageFileRead readImageFile(const QString& path);

// Asks for one image and calls `onPicked` with its bytes and name, or with none and none when the
// dialog was cancelled. A file readImageFile refuses goes to `onRefused` with the reason instead.
void pickNativeImageFile(QWidget* parent,
                         std::function<void(std::optional<QByteArray>, std::optional<QString>)> onPicked,
                         std::function<void(QString)> onRefused = {}, ProviderContainer* container = nullptr);

// The avatar of the profile sheet: the user's avatar, or the picked image once there is one, with a
// small round badge at its lower right. A click on either asks for an image.
class ProfileAvatarButton : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRadius = 40;
  static constexpr int kBadgeRadius = 13;

  ProfileAvatarButton(const QString& imageUrl, const QString& initial, ProviderContainer* container,
                      QWidget* parent = nullptr);
  void setPicked(const QPixmap& image);
  const QPixmap& picked() const { return _picked; }
  UserAvatar* avatar() const { return _avatar; }
  QSize sizeHint() const override;

 Q_SIGNALS:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  UserAvatar* _avatar;
  QPixmap _picked;
};

// "Edit profile": the avatar with its image picker, the display name and "Save". Nothing is uploaded
// before Save; a failed save keeps what was entered and picked.
class EditProfileSheet : public QWidget {
  Q_OBJECT
 public:
  explicit EditProfileSheet(ProviderContainer* container = nullptr, QWidget* parent = nullptr);
  ~EditProfileSheet() override;

  QLineEdit* nameField() const { return _nameCtrl; }
  QPushButton* saveButton() const { return _saveButton; }
  ProfileAvatarButton* avatarButton() const { return _avatar; }
  QLabel* imageError() const { return _imageError; }
  const std::optional<QByteArray>& pickedBytes() const { return _pickedBytes; }
  const std::optional<QString>& pickedFileName() const { return _pickedFileName; }
  bool saving() const { return _saving; }

  void pickImage();
  void _save();

 Q_SIGNALS:
  // Saved: the owner closes the sheet.
  void finished();

 private:
  static Task<> saveTask(QPointer<EditProfileSheet> sheet, ProviderContainer* container,
                         std::optional<QByteArray> bytes, std::optional<QString> fileName, QString name);
  void setSaving(bool saving);

  ProviderContainer* _container;
  ProfileAvatarButton* _avatar;
  QLabel* _imageError;
  QLineEdit* _nameCtrl;
  QPushButton* _saveButton;
  GroupSpinner* _spinner;
  std::optional<QByteArray> _pickedBytes;
  std::optional<QString> _pickedFileName;
  bool _saving = false;
};

// Opens the profile sheet over `context`'s window and returns at once (the sheet, for tests).
BottomSheet* showEditProfileSheet(QWidget* context, ProviderContainer* container = nullptr);

}  // namespace pm
