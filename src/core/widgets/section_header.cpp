#include "core/widgets/section_header.h"

#include "core/widgets/ui_helpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace pm {

SectionHeader::SectionHeader(const QString& title, QWidget* parent) : SectionHeader(Options{title, {}, false, {}}, parent) {}

SectionHeader::SectionHeader(Options options, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pmSectionHeader"));
  auto* row = new QHBoxLayout(this);
  _title = new QLabel(this);
  _title->setTextFormat(Qt::PlainText);
  _title->setObjectName(QStringLiteral("pmSectionTitle"));
  if (options.small) {
    row->setContentsMargins(options.spacing.value_or(QMargins(16, 20, 16, 6)));
    _title->setText(options.title.toUpper());
    styleLabel(_title, TextStyle::labelMedium, QFont::DemiBold, 0.6, TextColor::subdued);
    row->addWidget(_title);
    return;
  }
  row->setContentsMargins(0, 0, 0, 0);
  _title->setText(options.title);
  styleLabel(_title, TextStyle::titleMedium, QFont::Bold, -0.2);
  row->addWidget(_title, 1);
  if (options.trailing) {
    _trailing = new QPushButton(options.trailing->label, this);
    _trailing->setObjectName(QStringLiteral("pmSectionTrailing"));
    setButtonKind(_trailing, "text");
    _trailing->setCursor(Qt::PointingHandCursor);
    if (auto cb = options.trailing->onPressed) connect(_trailing, &QPushButton::clicked, this, [cb] { cb(); });
    row->addWidget(_trailing, 0, Qt::AlignVCenter);
  }
}

}  // namespace pm
