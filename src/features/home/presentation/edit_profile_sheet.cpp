#include "features/home/presentation/edit_profile_sheet.h"

#include "core/di/container_or.h"
#include "core/theme/app_theme.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/ui_helpers.h"
#include "core/widgets/user_avatar.h"
#include "features/auth/application/auth_state_provider.h"
#include "features/auth/data/auth_repository.h"
#include "features/group/presentation/group_widgets.h"

#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace pm {

namespace {

void openImageDialog(QWidget* parent, std::function<void(std::optional<QString>)> done) {
  auto* dialog = new QFileDialog(parent ? parent->window() : nullptr, QStringLiteral("Choose an image"),
                                 QString(), QStringLiteral("Images (*.jpg *.jpeg *.png *.webp)"));
  dialog->setObjectName(QStringLiteral("imageFileDialog"));
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
    const QStringList files = dialog->selectedFiles();
    if (result == QDialog::Accepted && !files.isEmpty()) {
      done(files.first());
    } else {
      done(std::nullopt);
    }
  });
  dialog->open();
}

}  // namespace

const Provider<ImagePathChooser> imagePathChooserProvider{
    [](Ref&) { return ImagePathChooser(openImageDialog); }, {.name = "imagePathChooserProvider"}};

ImageFileRead readImageFile(const QString& path) {
  const QFileInfo info(path);
  const QString name = info.fileName();
  ImageFileRead out;
  // The size first: a huge file is refused without reading it.
  if (!info.isFile()) {
    out.error = QStringLiteral("Couldn\u2019t read \u201C%1\u201D.").arg(name);
    return out;
  }
  if (info.size() > kMaxAvatarBytes) {
    out.error = QStringLiteral("\u201C%1\u201D is larger than 5 MB. Choose a smaller image.").arg(name);
    return out;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    out.error = QStringLiteral("Couldn\u2019t read \u201C%1\u201D.").arg(name);
    return out;
  }
  QByteArray bytes = file.read(kMaxAvatarBytes + 1);
  if (file.error() != QFileDevice::NoError) {
    out.error = QStringLiteral("Couldn\u2019t read \u201C%1\u201D.").arg(name);
    return out;
  }
  if (bytes.size() > kMaxAvatarBytes) {
    out.error = QStringLiteral("\u201C%1\u201D is larger than 5 MB. Choose a smaller image.").arg(name);
    return out;
  }
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QByteArray format = reader.format();
  const bool known = format == "jpeg" || format == "jpg" || format == "png" || format == "webp";
  if (!known || reader.read().isNull()) {
    out.error = QStringLiteral("\u201C%1\u201D is not a JPEG, PNG or WebP image.").arg(name);
    return out;
  }
  out.image = PickedImage{std::move(bytes), name};
  return out;
}

void pickNativeImageFile(QWidget* parent,
                         std::function<void(std::optional<QByteArray>, std::optional<QString>)> onPicked,
                         std::function<void(QString)> onRefused, ProviderContainer* container) {
  const ImagePathChooser choose = containerOr(container).read(imagePathChooserProvider);
  choose(parent, [onPicked, onRefused](std::optional<QString> path) {
    if (!path) {
      onPicked(std::nullopt, std::nullopt);
      return;
    }
    ImageFileRead read = readImageFile(*path);
    if (!read.image) {
      if (onRefused) onRefused(read.error);
      return;
    }
    onPicked(std::move(read.image->bytes), read.image->fileName);
  });
}

// ---- ProfileAvatarButton ----

ProfileAvatarButton::ProfileAvatarButton(const QString& imageUrl, const QString& initial,
                                         ProviderContainer* container, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("profileAvatar"));
  setCursor(Qt::PointingHandCursor);
  setToolTip(QStringLiteral("Choose a picture"));
  AvatarLook look;
  look.imageUrl = imageUrl;
  look.initials = initial;
  look.radius = kRadius;
  _avatar = new UserAvatar(look, this, container);
  _avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
  _avatar->move(0, 0);
  setFixedSize(sizeHint());
}

QSize ProfileAvatarButton::sizeHint() const {
  // The avatar's own box keeps a small margin for badges; ours reaches the badge's edge.
  const int side = 2 * kRadius + 2 * int(avatar_geometry::kBadgeOverlap) + 4;
  return {side, side};
}

void ProfileAvatarButton::setPicked(const QPixmap& image) {
  _picked = image;
  _avatar->setVisible(_picked.isNull());
  update();
}

void ProfileAvatarButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const double m = avatar_geometry::kBadgeOverlap;
  const QRectF circle(m, m, 2 * kRadius, 2 * kRadius);
  if (!_picked.isNull()) {
    QPainterPath clip;
    clip.addEllipse(circle);
    p.save();
    p.setClipPath(clip);
    // Cover the circle, centred, keeping the image's proportions.
    const QSizeF scaled = QSizeF(_picked.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(circle.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
    p.drawPixmap(target, _picked, QRectF(_picked.rect()));
    p.restore();
  }
  const ThemeColors& c = themeColors();
  const QPointF badgeCentre = circle.bottomRight() - QPointF(kBadgeRadius - 2, kBadgeRadius - 2);
  p.setPen(QPen(c.surfaceContainerLow, 2));
  p.setBrush(c.primary);
  p.drawEllipse(badgeCentre, kBadgeRadius, kBadgeRadius);
  const QRectF iconBox(badgeCentre - QPointF(7, 7), QSizeF(14, 14));
  // Material Icons "photo_camera".
  IconRef{IconRef::Font::material, 0xE412}.paint(p, iconBox, QColor(Qt::white));
}

void ProfileAvatarButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT clicked();
}

// ---- EditProfileSheet ----

EditProfileSheet::EditProfileSheet(ProviderContainer* container, QWidget* parent)
    : QWidget(parent), _container(&containerOr(container)) {
  setObjectName(QStringLiteral("EditProfileSheet"));
  const std::optional<AppUser> user = currentAuthUser(_container->read(authStateProvider));
  const ThemeColors& c = themeColors();

  auto* col = new QVBoxLayout(this);
  // No on-screen keyboard on the desktop: its height is 0.
  col->setContentsMargins(0, 0, 0, 24);
  col->setSpacing(16);
  auto* title = plainLabel(QStringLiteral("Edit profile"), TextStyle::titleLarge, this, QFont::DemiBold);
  title->setObjectName(QStringLiteral("profileTitle"));
  col->addWidget(title);

  _avatar = new ProfileAvatarButton(user ? user->avatarUrl : QString(),
                                    user ? user->initial() : QStringLiteral("?"), _container, this);
  col->addWidget(_avatar, 0, Qt::AlignHCenter);
  connect(_avatar, &ProfileAvatarButton::clicked, this, &EditProfileSheet::pickImage);

  _imageError = plainLabel(QString(), TextStyle::bodySmall, this);
  _imageError->setObjectName(QStringLiteral("profileImageError"));
  _imageError->setWordWrap(true);
  _imageError->setAlignment(Qt::AlignHCenter);
  setLabelColor(_imageError, c.error);
  _imageError->hide();
  col->addWidget(_imageError);

  auto* fieldCol = new QVBoxLayout;
  fieldCol->setSpacing(6);
  auto* label = plainLabel(QStringLiteral("Display name"), TextStyle::bodySmall, this);
  setLabelColor(label, c.onSurfaceVariant);
  fieldCol->addWidget(label);
  _nameCtrl = new QLineEdit(this);
  _nameCtrl->setObjectName(QStringLiteral("profileName"));
  _nameCtrl->setAccessibleName(QStringLiteral("Display name"));
  _nameCtrl->setMinimumHeight(48);
  _nameCtrl->setText(user ? user->name : QString());
  fieldCol->addWidget(_nameCtrl);
  col->addLayout(fieldCol);

  _saveButton = new QPushButton(QStringLiteral("Save"), this);
  _saveButton->setObjectName(QStringLiteral("profileSave"));
  setButtonKind(_saveButton, "filled");
  _saveButton->setMinimumHeight(48);
  _saveButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(_saveButton, &QPushButton::clicked, this, &EditProfileSheet::_save);
  auto* spinnerRow = new QHBoxLayout(_saveButton);
  spinnerRow->setContentsMargins(0, 0, 0, 0);
  _spinner = new GroupSpinner(20, c.onPrimary, _saveButton);
  spinnerRow->addWidget(_spinner, 0, Qt::AlignCenter);
  _spinner->hide();
  col->addWidget(_saveButton);
}

EditProfileSheet::~EditProfileSheet() = default;

void EditProfileSheet::pickImage() {
  QPointer<EditProfileSheet> self = this;
  auto onPicked = [self](std::optional<QByteArray> bytes, std::optional<QString> name) {
    // A cancelled dialog changes nothing.
    if (!self || !bytes || !name) return;
    QPixmap image;
    image.loadFromData(*bytes);
    self->_pickedBytes = std::move(bytes);
    self->_pickedFileName = std::move(name);
    self->_imageError->hide();
    self->_avatar->setPicked(image);
  };
  auto onRefused = [self](QString message) {
    if (!self) return;
    self->_imageError->setText(message);
    self->_imageError->show();
  };
  pickNativeImageFile(this, onPicked, onRefused, _container);
}

void EditProfileSheet::setSaving(bool saving) {
  _saving = saving;
  _saveButton->setEnabled(!saving);
  _saveButton->setText(saving ? QString() : QStringLiteral("Save"));
  _spinner->setVisible(saving);
}

void EditProfileSheet::_save() {
  if (_saving) return;
  setSaving(true);
  startDetached(saveTask(this, _container, _pickedBytes, _pickedFileName, _nameCtrl->text().trimmed()));
}

Task<> EditProfileSheet::saveTask(QPointer<EditProfileSheet> sheet, ProviderContainer* container,
                                  std::optional<QByteArray> bytes, std::optional<QString> fileName,
                                  QString name) {
  std::shared_ptr<AuthRepository> repository = container->read(authRepositoryProvider);
  try {
    co_await repository->updateProfile(std::move(bytes), std::move(fileName), std::move(name));
  } catch (...) {
    // The sheet stays open with what was entered; the error goes on to the crash hook.
    if (sheet) sheet->setSaving(false);
    throw;
  }
  if (!sheet) co_return;
  sheet->setSaving(false);
  Q_EMIT sheet->finished();
}

BottomSheet* showEditProfileSheet(QWidget* context, ProviderContainer* container) {
  auto* content = new EditProfileSheet(container);
  auto* sheet = new BottomSheet(context, content);
  QObject::connect(content, &EditProfileSheet::finished, sheet, &BottomSheet::finish);
  sheet->open();
  return sheet;
}

}  // namespace pm
