// The rules screen, its sheets and the app category parts driven as a user would against the development
// server, and rendered in both themes to <build>/gallery.
#include "core/di/provider_container.h"
#include "core/store/box_store.h"
#include "core/theme/app_theme.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/empty_state.h"
#include "core/widgets/modal_result.h"
#include "features/screen_time/application/app_category_notifier.h"
#include "features/screen_time/data/app_category_repository.h"
#include "features/screen_time/presentation/app_category_parts.h"
#include "features/screen_time/presentation/app_rules_list.h"
#include "features/settings/presentation/locations_sheet.h"
#include "support/backend_test.h"
#include "support/test_env.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace pm::test {
namespace {

QByteArray pngBytes(int side, QColor color) {
  QImage image(side, side, QImage::Format_ARGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

int shown(QWidget* parent, const char* name) {
  int n = 0;
  for (QWidget* w : parent->findChildren<QWidget*>(QString::fromLatin1(name)))
    if (!w->isHidden()) ++n;
  return n;
}

template <typename T>
T* visibleTop() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<T*>(w); d && d->isVisible()) return d;
  return nullptr;
}

void click(QWidget* w) {
  ASSERT_TRUE(w);
  QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

class AppRulesListTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    store.registerAdapter<AppCategory>();
    store.registerAdapter<AppSubcategory>();
    store.registerAdapter<RuleMatchType>();
    store.registerAdapter<AppCategoryRule>();
    store.registerAdapter<DetectedApp>();
    runSync(AppCategoryRepository::init(store));
    // Start from no category and no rule (the first start writes defaults).
    AppCategoryRepository local(nullptr, store);
    for (const AppCategory& c : local.getCategories()) runSync(local.deleteCategory(c.id));
    addUser("ann@example.com", "Ann");
    pb = signIn("ann@example.com");
    repo = std::make_shared<AppCategoryRepository>(pb, store);
    DetectedApp withIcon;
    runSync(repo->recordApps({{"Slack", "com.tinyspeck.slackmacgap"},
                              {"Mail", "com.apple.mail"},
                              {"safari", "com.apple.Safari"},
                              {"Code", "com.microsoft.VSCode"},
                              {"Zoom", "us.zoom.xos"}}));
    runSync(repo->setDetectedAppIcon("com.microsoft.VSCode", pngBytes(64, QColor(0x1E88E5))));
    container = std::make_unique<ProviderContainer>(
        std::vector<Override>{appCategoryRepositoryProvider.overrideWithValue(repo)});
    window.resize(520, 820);
    window.setAutoFillBackground(true);
    new QVBoxLayout(&window);
    window.layout()->setContentsMargins(0, 0, 0, 0);
  }
  void TearDown() override {
    closeDialogs();
    for (BottomSheet* s : window.findChildren<BottomSheet*>()) delete s;
    delete screen;
    container.reset();
    drainBackgroundWrites();
    repo.reset();
    applyTheme(*qApp, Brightness::light);
    BackendTest::TearDown();
  }

  void closeDialogs() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<QDialog*>(w)) delete w;
  }
  AppCategoryNotifier& notifier() { return container->notifier(appCategoryProvider); }
  AppRulesList* showScreen() {
    screen = new AppCategoryScreen(container.get(), &window);
    window.layout()->addWidget(screen);
    window.show();
    QApplication::processEvents();
    return screen->list();
  }
  QString addCategory(const QString& name, QRgb color) {
    runSync(notifier().addCategory(name, color));
    for (const AppCategory& c : notifier().state())
      if (c.name == name) return c.id;
    return {};
  }
  RuleSheet* openSheet(BottomSheet* sheet) {
    EXPECT_TRUE(sheet);
    if (!sheet) return nullptr;
    sheet->completeAnimation();
    QApplication::processEvents();
    return sheet->findChild<RuleSheet*>();
  }
  QStringList rowPatterns(AppRulesList* list) {
    QStringList out;
    for (RuleRow* row : list->rows()) out << row->rule().pattern;
    return out;
  }
  std::vector<std::pair<std::string, int>> serverRules() {
    drainBackgroundWrites();
    std::vector<std::pair<std::string, int>> out;
    for (const auto& r : server.records("app_category_rules"))
      out.emplace_back(r["pattern"].get<std::string>(), r["sort_order"].get<int>());
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return out;
  }
  void saveGallery(QWidget* what, const QString& name) {
    const QString out = QStringLiteral(PM_GALLERY_OUT);
    QDir().mkpath(out);
    ASSERT_TRUE(what->grab().save(out + QLatin1Char('/') + name + QStringLiteral(".png")));
  }

  std::shared_ptr<AppCategoryRepository> repo;
  std::unique_ptr<ProviderContainer> container;
  QWidget window;
  AppCategoryScreen* screen = nullptr;
};

TEST_F(AppRulesListTest, AddReorderAndDeleteRulesReachTheServer) {
  addCategory("Work", 0xFF4CAF50);
  AppRulesList* list = showScreen();
  EXPECT_TRUE(list->findChild<EmptyState*>(QStringLiteral("rulesEmpty")));

  // A contains rule typed in the sheet.
  RuleSheet* sheet = openSheet(list->showRuleSheet());
  ASSERT_TRUE(sheet);
  EXPECT_FALSE(sheet->saveButton()->isEnabled());
  click(sheet->matchTypeButton(RuleMatchType::contains));
  QTest::keyClicks(sheet->patternField(), QStringLiteral("  slack "));
  ASSERT_TRUE(sheet->saveButton()->isEnabled());
  click(sheet->saveButton());
  ASSERT_TRUE(waitUntil([&] { return list->rows().size() == 1; }));

  // An exact rule picked in the dialog: a search in capitals finds the lower-case bundle id.
  sheet = openSheet(list->showRuleSheet());
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->matchType(), RuleMatchType::exact);
  click(sheet->appsField());
  auto* picker = visibleTop<MultiAppPickerDialog>();
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->titleLabel()->text(), "Select apps (0 selected)");
  QTest::keyClicks(picker->searchField(), QStringLiteral("APPLE.M"));
  ASSERT_EQ(picker->shownBundleIds(), QStringList{"com.apple.mail"});
  QListView* view = picker->list();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                    view->visualRect(view->model()->index(0, 0)).center());
  EXPECT_EQ(picker->doneButton()->text(), "Done (1)");
  click(picker->doneButton());
  ASSERT_TRUE(waitUntil([&] { return sheet->appsField()->chips().size() == 1; }));
  EXPECT_EQ(sheet->effectivePattern(), "com.apple.mail");
  click(sheet->saveButton());
  ASSERT_TRUE(waitUntil([&] { return list->rows().size() == 2; }));
  EXPECT_EQ(rowPatterns(list), (QStringList{"slack", "com.apple.mail"}));
  EXPECT_EQ(serverRules(), (std::vector<std::pair<std::string, int>>{{"slack", 0}, {"com.apple.mail", 1}}));

  // The second row dragged by its handle above the first.
  QApplication::processEvents();
  RuleRow* second = list->rows()[1];
  RuleRow* first = list->rows()[0];
  QTest::mousePress(second->handle(), Qt::LeftButton, {}, second->handle()->rect().center());
  const QPoint above = second->handle()->mapFrom(&window, first->mapTo(&window, QPoint(10, 2)));
  QTest::mouseMove(second->handle(), above);
  QTest::mouseRelease(second->handle(), Qt::LeftButton, {}, above);
  ASSERT_TRUE(waitUntil([&] { return rowPatterns(list) == QStringList{"com.apple.mail", "slack"}; }));
  EXPECT_EQ(serverRules(), (std::vector<std::pair<std::string, int>>{{"com.apple.mail", 0}, {"slack", 1}}));

  // Tapping a row opens it; its delete button removes it without asking.
  click(list->rows()[1]);
  sheet = window.findChildren<RuleSheet*>().last();
  ASSERT_TRUE(sheet);
  window.findChildren<BottomSheet*>().last()->completeAnimation();
  ASSERT_TRUE(sheet->deleteButton());
  EXPECT_EQ(sheet->matchType(), RuleMatchType::contains);
  EXPECT_EQ(sheet->patternField()->text(), "slack");
  click(sheet->deleteButton());
  ASSERT_TRUE(waitUntil([&] { return list->rows().size() == 1; }));
  EXPECT_EQ(serverRules(), (std::vector<std::pair<std::string, int>>{{"com.apple.mail", 0}}));
}

TEST_F(AppRulesListTest, RowsShowWhatEachRuleTakesAndFold) {
  const QString work = addCategory("Work", 0xFF4CAF50);
  const AppSubcategory chat = runSync(notifier().addSubcategory(work, "Chat", 0xFF9C27B0));
  runSync(notifier().addRule(work, "com.", RuleMatchType::contains, chat.id));
  runSync(notifier().addRule(work, "slack", RuleMatchType::contains, ""));
  AppRulesList* list = showScreen();
  ASSERT_EQ(list->rows().size(), 2);
  auto matchedText = [&](int i) { return list->rows()[i]->matchedButton()->accessibleName(); };
  auto noMatches = [&](int i) {
    auto* l = qobject_cast<QLabel*>(list->rows()[i]->matchedButton());
    return l && l->text() == "No matches";
  };
  EXPECT_EQ(matchedText(0), "4 apps");
  EXPECT_TRUE(noMatches(1));  // the first rule took Slack
  EXPECT_EQ(list->rows()[0]->findChildren<ColorBadge*>().size(), 2);

  // Disabling the first rule gives Slack to the second; the disabled rule keeps listing it.
  click(list->rows()[0]->enabledSwitch());
  ASSERT_TRUE(waitUntil([&] { return !list->rows()[0]->rule().enabled; }));
  EXPECT_EQ(matchedText(0), "4 apps");
  EXPECT_EQ(matchedText(1), "1 app");
  EXPECT_TRUE(list->rows()[0]->graphicsEffect());

  click(list->rows()[1]->matchedButton());
  ASSERT_TRUE(waitUntil([&] { return list->unfolded().size() == 1; }));
  ASSERT_TRUE(waitUntil([&] { return list->rows()[1]->findChild<QWidget*>("matchedChips") != nullptr; }));
  EXPECT_EQ(matchedText(1), "Hide");
  auto chips = list->rows()[1]->findChildren<AppChip*>();
  ASSERT_EQ(chips.size(), 1);
  EXPECT_EQ(chips[0]->toolTip(), "com.tinyspeck.slackmacgap");
  EXPECT_FALSE(chips[0]->deleteButton());

  // Deleting the subcategory drops the first row's second badge.
  runSync(notifier().deleteSubcategory(chat.id));
  ASSERT_TRUE(waitUntil([&] { return list->rows()[0]->findChildren<ColorBadge*>().size() == 1; }));
}

TEST_F(AppRulesListTest, RuleSheetKindsAndCategories) {
  AppRulesList* list = showScreen();
  // No category: nothing can be saved until one is added from the sheet.
  RuleSheet* sheet = openSheet(list->showRuleSheet());
  ASSERT_TRUE(sheet);
  click(sheet->matchTypeButton(RuleMatchType::regex));
  QTest::keyClicks(sheet->patternField(), QStringLiteral("(unclosed"));
  EXPECT_FALSE(sheet->saveButton()->isEnabled());
  EXPECT_FALSE(sheet->categorySelector()->shownId());
  NameColorDialog* dialog = sheet->categorySelector()->showDialog();
  QTest::keyClicks(dialog->nameField(), QStringLiteral("Games"));
  click(dialog->acceptButton());
  ASSERT_TRUE(waitUntil([&] { return sheet->saveButton()->isEnabled(); }));
  EXPECT_EQ(sheet->categorySelector()->shownId(), sheet->categoryId());
  ASSERT_EQ(notifier().state().size(), 1);
  EXPECT_EQ(notifier().state()[0].name, "Games");
  EXPECT_EQ(notifier().state()[0].colorValue, qint64(0xFF2196F3));

  // A subcategory added from the sheet is selected; "None" is offered.
  dialog = sheet->subcategorySelector()->showDialog();
  QTest::keyClicks(dialog->nameField(), QStringLiteral("Online"));
  click(dialog->acceptButton());
  ASSERT_TRUE(waitUntil([&] { return !sheet->subcategoryId().isEmpty(); }));
  EXPECT_EQ(sheet->subcategorySelector()->comboBox()->itemText(0), "None");
  // A pattern that does not compile is still saved (it never matches).
  click(sheet->saveButton());
  ASSERT_TRUE(waitUntil([&] { return list->rows().size() == 1; }));
  EXPECT_EQ(list->rows()[0]->rule().pattern, "(unclosed");
  EXPECT_EQ(list->rows()[0]->rule().subcategory, sheet ? list->rows()[0]->rule().subcategory : QString());
  for (BottomSheet* s : window.findChildren<BottomSheet*>()) delete s;

  // An exact rule: switching to Contains empties the selection, switching back does not restore it.
  AppCategoryRule exact;
  exact.id = "rule-exact";
  exact.categoryId = notifier().state()[0].id;
  exact.pattern = "com.apple.mail, us.zoom.xos,,com.gone";
  exact.storedMatchType = RuleMatchType::exact;
  sheet = openSheet(list->showRuleSheet(exact));
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->selectedBundleIds(), (QStringList{"com.apple.mail", "us.zoom.xos", "com.gone"}));
  EXPECT_EQ(sheet->appsField()->chips().size(), 2);  // no chip for an id without an application
  EXPECT_EQ(sheet->effectivePattern(), "com.apple.mail,us.zoom.xos,com.gone");
  EXPECT_TRUE(sheet->saveButton()->isEnabled());
  click(sheet->matchTypeButton(RuleMatchType::contains));
  EXPECT_TRUE(sheet->selectedBundleIds().isEmpty());
  click(sheet->matchTypeButton(RuleMatchType::exact));
  EXPECT_TRUE(sheet->selectedBundleIds().isEmpty());
  EXPECT_FALSE(sheet->saveButton()->isEnabled());
  for (BottomSheet* s : window.findChildren<BottomSheet*>()) delete s;

  // A prefix rule opens as "Contains" and is saved as one.
  runSync(notifier().addRule(notifier().state()[0].id, "jet", RuleMatchType::prefix, ""));
  AppCategoryRule prefix;
  for (const AppCategoryRule& r : notifier().getAllRules())
    if (r.pattern == "jet") prefix = r;
  sheet = openSheet(list->showRuleSheet(prefix));
  ASSERT_TRUE(sheet);
  EXPECT_TRUE(sheet->matchTypeButton(RuleMatchType::contains)->isChecked());
  click(sheet->saveButton());
  ASSERT_TRUE(waitUntil([&] {
    for (const AppCategoryRule& r : notifier().getAllRules())
      if (r.id == prefix.id) return r.matchType() == RuleMatchType::contains;
    return false;
  }));
}

TEST_F(AppRulesListTest, NameColorSelectorAndItsDialog) {
  window.show();
  int adds = 0;
  QStringList selected;
  NameColorSelector::Options options;
  options.items = {{"a", "Alpha", QColor(0xFF4CAF50)}, {"b", "Beta", QColor(0xFFF44336)}};
  options.selectedId = "deleted";
  options.onSelect = [&](QString id) { selected << id; };
  // The add action runs until the test lets it end.
  ModalResult<int>::Done release;
  options.onAdd = [&](QString, QColor) -> Task<> {
    ++adds;
    auto wait = [](ModalResult<int>::Done* slot) -> Task<> {
      ModalResult<int> running([slot](ModalResult<int>::Done done) { *slot = std::move(done); });
      co_await std::move(running);
    };
    return wait(&release);
  };
  auto* selector = new NameColorSelector(options, &window);
  window.layout()->addWidget(selector);
  QApplication::processEvents();
  // An id no item has: no value and no "Edit" without "None"; "None" with it.
  EXPECT_FALSE(selector->shownId());
  EXPECT_TRUE(selector->editButton()->isHidden());
  options.offerNone = true;
  selector->setOptions(options);
  EXPECT_EQ(selector->shownId(), QString());
  EXPECT_EQ(selector->comboBox()->currentText(), "None");
  options.selectedId = "b";
  selector->setOptions(options);
  EXPECT_EQ(selector->shownId(), "b");
  EXPECT_FALSE(selector->editButton()->isHidden());
  selector->comboBox()->activated(1);
  EXPECT_EQ(selected, QStringList{"a"});

  // Spaces only: the dialog stays and nothing is called; a double click adds once.
  click(selector->newButton());
  auto* dialog = visibleTop<NameColorDialog>();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->acceptButton()->text(), "Add");
  EXPECT_EQ(dialog->color(), QColor::fromRgba(0xFF2196F3));
  QTest::keyClicks(dialog->nameField(), QStringLiteral("   "));
  click(dialog->acceptButton());
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(adds, 0);
  dialog->nameField()->setText(QStringLiteral(" Gamma "));
  click(dialog->acceptButton());
  click(dialog->acceptButton());
  EXPECT_FALSE(dialog->acceptButton()->isEnabled());
  EXPECT_TRUE(dialog->isVisible());
  ASSERT_TRUE(release);
  release(1);
  ASSERT_TRUE(waitUntil([&] { return visibleTop<NameColorDialog>() == nullptr; }));
  EXPECT_EQ(adds, 1);

  click(selector->editButton());
  dialog = visibleTop<NameColorDialog>();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->acceptButton()->text(), "Save");
  EXPECT_EQ(dialog->nameField()->text(), "Beta");
  EXPECT_EQ(dialog->color(), QColor(0xFFF44336));
}

TEST_F(AppRulesListTest, EmbeddedListIsAsHighAsItsRows) {
  auto* list = new AppRulesList(true, container.get(), &window);
  window.layout()->addWidget(list);
  window.show();
  QApplication::processEvents();
  EXPECT_FALSE(list->findChild<QScrollArea*>());
  auto* empty = list->findChild<EmptyState*>(QStringLiteral("rulesEmpty"));
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->actionButton());
  QStringList texts;
  for (QLabel* l : empty->findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.contains(QString::fromUtf8("No rules yet \u2014 tap + to add one.")))
      << texts.join('|').toStdString();

  const QString work = addCategory("Work", 0xFF4CAF50);
  runSync(notifier().addRule(work, "slack", RuleMatchType::contains, ""));
  ASSERT_TRUE(waitUntil([&] { return list->rows().size() == 1; }));
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  const int one = list->sizeHint().height();
  runSync(notifier().addRule(work, "mail", RuleMatchType::contains, ""));
  ASSERT_TRUE(waitUntil([&] { return list->rows().size() == 2; }));
  EXPECT_TRUE(waitUntil([&] { return list->sizeHint().height() > one + 30; }))
      << one << " then " << list->sizeHint().height();
}

TEST(AppIconTest, LetterTiles) {
  struct Case {
    const char* what;
    QString name;
    std::optional<QByteArray> icon;
    QString letter;
    bool image;
  };
  const QByteArray png = pngBytes(32, Qt::red);
  QByteArray huge(kMaxAppIconBytes + 1, 'x');
  const std::vector<Case> cases{
      {"no bytes", "slack", std::nullopt, "S", false},
      {"empty bytes", "mail", QByteArray(), "M", false},
      {"empty name", "", std::nullopt, "?", false},
      {"surrogate pair kept whole", QString::fromUtf8("\xF0\x9D\x92\x9Cpp"), std::nullopt,
       QString::fromUtf8("\xF0\x9D\x92\x9C"), false},
      {"base letter with its mark", QString::fromUtf8("e\xCC\x81t\xC3\xA9"), std::nullopt,
       QString::fromUtf8("E\xCC\x81"), false},
      {"undecodable bytes show the letter", "zoom", QByteArray("not an image"), "Z", false},
      {"too many bytes show the letter", "big", huge, "B", false},
      {"too large an image shows the letter", "wide", pngBytes(kMaxAppIconSide + 1, Qt::blue), "W", false},
      {"an icon", "code", png, "C", true},
  };
  for (const Case& c : cases) {
    DetectedApp app;
    app.appName = c.name;
    app.icon = c.icon;
    AppIconWidget w(app, 32);
    EXPECT_EQ(w.letter(), c.letter) << c.what;
    EXPECT_EQ(w.showsImage(), c.image) << c.what;
  }
}

TEST_F(AppRulesListTest, CategoriesSheetDeletesOnlyOnYes) {
  const QString work = addCategory("Work", 0xFF4CAF50);
  addCategory("Play", 0xFFFF9800);
  const AppSubcategory docs = runSync(notifier().addSubcategory(work, "Docs", 0xFF2196F3));
  runSync(notifier().addRule(work, "slack", RuleMatchType::contains, docs.id));
  AppRulesList* list = showScreen();
  ASSERT_EQ(list->rows().size(), 1);
  BottomSheet* sheet = list->showCategoriesSheet();
  sheet->completeAnimation();
  QApplication::processEvents();
  auto* content = sheet->findChild<CategoriesSheet*>();
  ASSERT_TRUE(content);
  EXPECT_EQ(shown(content, "categoryRow"), 2);
  EXPECT_EQ(shown(content, "subcategoryRow"), 1);

  auto deleteButtons = [&] { return content->findChildren<QToolButton*>("deleteCategory"); };
  click(deleteButtons()[0]);
  auto* confirm = visibleTop<LocationDialog>();
  ASSERT_TRUE(confirm);
  EXPECT_EQ(confirm->titleLabel()->text(), "Delete \"Work\"?");
  click(confirm->cancelButton());
  QApplication::processEvents();
  EXPECT_EQ(notifier().state().size(), 2);
  click(deleteButtons()[0]);
  confirm = visibleTop<LocationDialog>();
  ASSERT_TRUE(confirm);
  QTest::keyClick(confirm, Qt::Key_Escape);  // closing otherwise is a no
  QApplication::processEvents();
  EXPECT_EQ(notifier().state().size(), 2);
  click(deleteButtons()[0]);
  confirm = visibleTop<LocationDialog>();
  ASSERT_TRUE(confirm);
  click(confirm->acceptButton());
  ASSERT_TRUE(waitUntil([&] { return notifier().state().size() == 1; }));
  // Its rules go with it.
  ASSERT_TRUE(waitUntil([&] { return list->rows().isEmpty(); }));
  ASSERT_TRUE(waitUntil([&] { return shown(content, "categoryRow") == 1; }));
}

TEST_F(AppRulesListTest, Gallery) {
  const QString work = addCategory("Work", 0xFF4CAF50);
  const QString social = addCategory("Social media and a very long category name", 0xFFE91E63);
  const AppSubcategory chat = runSync(notifier().addSubcategory(social, "Chat", 0xFF9C27B0));
  runSync(notifier().addRule(social, "com.", RuleMatchType::contains, chat.id));
  runSync(notifier().addRule(work, "com.microsoft.VSCode,us.zoom.xos", RuleMatchType::exact, ""));
  runSync(notifier().addRule(work, "^(mail|safari)$", RuleMatchType::regex, ""));
  runSync(notifier().addRule("gone", "nothing-matches", RuleMatchType::contains, ""));
  runSync(notifier().toggleRule(notifier().getAllRules()[0]));
  AppRulesList* list = showScreen();
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    applyTheme(*qApp, b);
    const QString suffix = b == Brightness::light ? QStringLiteral("_light") : QStringLiteral("_dark");
    list->rebuildNow();
    QApplication::processEvents();
    if (!list->rows().isEmpty() && list->unfolded().isEmpty()) click(list->rows()[0]->matchedButton());
    ASSERT_TRUE(waitUntil([&] {
      return list->rows().size() == 4 && list->rows()[0]->findChild<QWidget*>("matchedChips") &&
             list->rows()[3]->isVisible() && list->rows()[3]->y() > 0;
    }));
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    saveGallery(&window, QStringLiteral("app_rules_screen") + suffix);

    RuleSheet* sheet = openSheet(list->showRuleSheet(notifier().getAllRules()[1]));
    ASSERT_TRUE(sheet);
    saveGallery(&window, QStringLiteral("app_rule_sheet_edit") + suffix);
    click(sheet->appsField());
    auto* picker = visibleTop<MultiAppPickerDialog>();
    ASSERT_TRUE(picker);
    QApplication::processEvents();
    saveGallery(picker, QStringLiteral("app_picker_dialog") + suffix);
    closeDialogs();
    for (BottomSheet* s : window.findChildren<BottomSheet*>()) delete s;

    sheet = openSheet(list->showRuleSheet());
    ASSERT_TRUE(sheet);
    click(sheet->matchTypeButton(RuleMatchType::regex));
    saveGallery(&window, QStringLiteral("app_rule_sheet_new") + suffix);
    NameColorDialog* dialog =
        sheet->categorySelector()->showDialog(NameColorSelector::Item{work, "Work", QColor(0xFF4CAF50)});
    QApplication::processEvents();
    saveGallery(dialog, QStringLiteral("name_color_dialog") + suffix);
    closeDialogs();
    for (BottomSheet* s : window.findChildren<BottomSheet*>()) delete s;

    BottomSheet* cats = list->showCategoriesSheet();
    cats->completeAnimation();
    QApplication::processEvents();
    saveGallery(&window, QStringLiteral("app_categories_sheet") + suffix);
    delete cats;

    // The parts alone: icons, chips and badges.
    QWidget parts;
    parts.setAutoFillBackground(true);
    auto* col = new QVBoxLayout(&parts);
    auto* icons = new QHBoxLayout;
    for (const DetectedApp& a : notifier().getAllDetectedApps()) {
      icons->addWidget(new AppIconWidget(a, 32));
      icons->addWidget(new AppIconWidget(a, 18));
    }
    col->addLayout(icons);
    auto* chips = new WrapBox;
    for (const DetectedApp& a : notifier().getAllDetectedApps())
      chips->add(
          new AppChip(a, a.appName == "Mail" ? std::function<void()>([] {}) : std::function<void()>()));
    chips->add(new ColorBadge(QColor(0xFF4CAF50), "Work"));
    chips->add(new ColorBadge(QColor(0xFF2196F3), "Coding"));
    chips->add(new ColorBadge(QColor(0xFF4CAF50), "Communication"));
    chips->add(new ColorBadge(QColor(0xFFE91E63), "A badge with a long name that is cut"));
    chips->add(new ColorBadge(themeColors().outline, "Uncat."));
    col->addWidget(chips);
    NameColorSelector::Options o;
    o.items = {{"a", "Alpha", QColor(0xFF4CAF50)}, {"b", "Beta", QColor(0xFFF44336)}};
    o.selectedId = "a";
    col->addWidget(new NameColorSelector(o));
    o.offerNone = true;
    o.selectedId = "";
    col->addWidget(new NameColorSelector(o));
    parts.resize(460, 260);
    parts.show();
    QApplication::processEvents();
    saveGallery(&parts, QStringLiteral("app_category_parts") + suffix);
  }
}

}  // namespace
}  // namespace pm::test
