#include "ui/TfrmConnect.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "config/ConfigTestUtil.h"
#include "config/EConfigError.h"
#include "config/HostPrint.h"
#include "config/HostStorage.h"
#include "config/OptionsStore.h"
#include "ui/THostTreeModel.h"
#include "ui/THostTreeView.h"
#include "ui/TfrmPrompt.h"
#include "ui/UiTestUtil.h"

namespace kaminex::ui {
namespace {

using uitest::Answer;
using uitest::Find;
using uitest::Key;
using uitest::OpenBox;
using uitest::Settle;
using uitest::Type;

// Captions with g/h, expansion of groups and parents in absolute order.
std::string Shape(const THostTree& tree) {
  std::string out;
  for (const THostNode* n : tree.Nodes()) {
    out += n->Caption() + (n->IsGroup ? (n->Expanded ? "/g+" : "/g-") : "/h");
    out += std::to_string(n->Parent ? tree.AbsoluteIndex(n->Parent) : -1) + " ";
  }
  return out;
}

THost Registered(const std::string& name, const std::string& address, const std::string& port) {
  THost h;
  h.HostName = name;
  h.Host = address;
  h.Port = port;
  h.AttribCmd = "SITE CHMOD";
  h.ListOption = "-alL";
  return h;
}

class TfrmConnectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ini.SetDefaultDir(TDefaultDir::ddNone);
    ini.SetFileName(dir.File("Kaminex.ini"));
    // As the main window leaves it: the options, written before the hosts, mark the format.
    ini.WriteInteger("Version", "IniVersion", kIniVersion);
    options.MailAddress = "guest@example.jp";
  }

  // A manager over a tree and a position read from the file, as the program reads them at
  // start-up; they outlive the dialog.
  std::unique_ptr<TfrmConnect> Make() {
    THeld& held = *held_.emplace_back(std::make_unique<THeld>());
    LoadHostManager(ini, held.hosts, held.pos);
    auto dialog = std::make_unique<TfrmConnect>(held.hosts, held.pos, options);
    dialog->OnConnect = [this](const THost& h) { connected.push_back(h); };
    dialog->OnClose = [this] { ++closed; };
    return dialog;
  }
  std::unique_ptr<TfrmConnect> Open() {
    auto dialog = Make();
    dialog->open();
    Settle();
    return dialog;
  }
  // What the program does at shutdown: the shown settings into the tree, then the file. ""
  // or the error.
  std::string SaveToIni(TfrmConnect& d) {
    d.Commit();
    try {
      SaveHostManager(ini, d.Tree(), d.Position());
    } catch (const EConfigError& e) {
      return e.what();
    }
    return {};
  }
  THostTree Stored() const {
    THostTree tree;
    LoadHostTree(ini, tree);
    return tree;
  }
  void Store(const THostTree& tree) { SaveHostTree(ini, tree); }

  // The caption editor the tree opened: typed into and committed, or cancelled.
  static void EditCaption(TfrmConnect& d, const std::string& typed) {
    THostTreeView* view = d.View();
    ASSERT_TRUE(view->Editing());
    auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(view->currentIndex()));
    ASSERT_NE(editor, nullptr);
    if (typed.empty()) {
      Key(editor, Qt::Key_Escape);
    } else {
      editor->selectAll();
      Type(editor, typed);
      Key(editor, Qt::Key_Return);
    }
    Settle();
    EXPECT_FALSE(view->Editing());
  }
  static void Select(TfrmConnect& d, const THostNode* node) {
    d.View()->setCurrentIndex(d.Model()->IndexOf(node));
  }
  static THostNode* Node(TfrmConnect& d, const std::string& caption) {
    for (THostNode* n : d.Tree().Nodes())
      if (n->Caption() == caption) return n;
    ADD_FAILURE() << "no node " << caption;
    return nullptr;
  }

  struct THeld {
    THostTree hosts;
    TDialogPosRec pos;
  };

  test::TempDir dir;
  TIniGT ini;
  std::vector<std::unique_ptr<THeld>> held_;
  TAppOptionsRec options;
  std::vector<THost> connected;
  int closed = 0;
};

TEST_F(TfrmConnectTest, NewHostGetsEveryControlIntoItsStoredLine) {
  auto d = Open();
  // Nothing to show yet: the name and address boxes wait for a host.
  EXPECT_FALSE(Find<QLineEdit>(d.get(), "HostNameTxt")->isEnabled());
  Find<QPushButton>(d.get(), "btnAdd")->click();
  auto* name = Find<QLineEdit>(d.get(), "HostNameTxt");
  EXPECT_TRUE(name->isEnabled());
  EXPECT_EQ(name->text(), ToQString("新規"));
  EditCaption(*d, "本社サーバー");
  EXPECT_EQ(name->text(), ToQString("本社サーバー"));  // renamed in the tree, shown in the box

  // Typing the name renames the node at once; a comma cannot be stored in a caption.
  name->selectAll();
  Type(name, "開発,2");
  EXPECT_EQ(d->Model()->data(d->View()->currentIndex()).toString(), ToQString("開発，2"));
  EXPECT_EQ(name->text(), ToQString("開発，2"));

  const struct {
    const char* control;
    const char* text;
  } texts[] = {{"HostTxt", "ftp.example.jp"}, {"PortTxt", "2121"},
               {"UserTxt", "taro"},           {"PassTxt", "p@ss w|rd"},
               {"eHostDir", "/pub/日本語"},   {"eLocalDir", "/home/taro/作業"},
               {"Edit2", "SITE CHMOD2"},      {"Edit3", "-la"}};
  for (const auto& t : texts)
    Find<QLineEdit>(d.get(), t.control)->setText(ToQString(t.text));
  for (const char* flag : {"CheckBox1", "CheckBox4", "CheckBox3", "CheckBox7", "ckOnlyTree"})
    Find<QCheckBox>(d.get(), flag)->setChecked(true);
  for (const char* flag : {"CheckBox5", "CheckBox11", "CheckBox12"})
    Find<QCheckBox>(d.get(), flag)->setChecked(false);
  Find<QComboBox>(d.get(), "cbAfterQueue")->setCurrentIndex(3);
  Find<QComboBox>(d.get(), "ComboBox1")->setCurrentIndex(4);
  Find<QComboBox>(d.get(), "ComboBox2")->setCurrentIndex(2);
  Find<QSpinBox>(d.get(), "UpDown1")->setValue(-90);
  EXPECT_EQ(Find<QLineEdit>(d.get(), "Edit1")->text(), "-90");

  THost expected = Registered("開発，2", "ftp.example.jp", "2121");
  expected.User = "taro";
  expected.Pass = "p@ss w|rd";
  expected.HostDir = "/pub/日本語";
  expected.LocalDir = "/home/taro/作業";
  expected.AttribCmd = "SITE CHMOD2";
  expected.ListOption = "-la";
  expected.FireWall = expected.Pasv = expected.SavePass = expected.SavePosition = true;
  expected.OnlyTree = expected.KeepTimeStamp = true;
  expected.AfterQueue = 3;
  expected.NameCode = 4;
  expected.FileCode = 2;
  expected.TimeDiff = -90;

  ASSERT_EQ(SaveToIni(*d), "");
  const THostTree stored = Stored();
  ASSERT_EQ(stored.Count(), 1);
  EXPECT_EQ(stored.NodeAt(0)->Host, expected);
  EXPECT_EQ(stored.Current(), stored.NodeAt(0));

  // A fresh manager shows it again.
  auto again = Make();
  EXPECT_EQ(Find<QLineEdit>(again.get(), "HostTxt")->text(), "ftp.example.jp");
  EXPECT_EQ(Find<QLineEdit>(again.get(), "PassTxt")->text(), "p@ss w|rd");
  EXPECT_EQ(Find<QSpinBox>(again.get(), "UpDown1")->value(), -90);
  EXPECT_EQ(Find<QComboBox>(again.get(), "ComboBox1")->currentText(), "UTF-8");
}

// Each check box lands in its own field: all off, then one at a time.
TEST_F(TfrmConnectTest, EachCheckBoxIsItsOwnField) {
  const struct {
    const char* control;
    bool THost::*field;
  } flags[] = {
      {"CheckBox2", &THost::Anonymous},    {"CheckBox1", &THost::FireWall},
      {"CheckBox4", &THost::Pasv},         {"CheckBox3", &THost::SavePass},
      {"CheckBox5", &THost::UseList},      {"CheckBox6", &THost::KeepTimeStamp},
      {"CheckBox7", &THost::SavePosition}, {"CheckBox13", &THost::SaveLocalPosition},
      {"CheckBox8", &THost::NotFullPath},  {"CheckBox11", &THost::SaveCache},
      {"ckOnlyTree", &THost::OnlyTree},    {"CheckBox12", &THost::MirrorConfirm},
      {"ckNotSubDir", &THost::NotSubDir},  {"ckFollowPasv", &THost::FollowPasv},
  };
  THostTree tree;
  tree.Select(tree.AppendHost(Registered("h", "h.example.jp", "21")));
  Store(tree);
  auto d = Open();
  for (const auto& f : flags)
    Find<QCheckBox>(d.get(), f.control)->setChecked(false);
  for (const auto& f : flags) {
    Find<QCheckBox>(d.get(), f.control)->setChecked(true);
    ASSERT_EQ(SaveToIni(*d), "");
    const THost stored = Stored().NodeAt(0)->Host;
    for (const auto& other : flags)
      EXPECT_EQ(stored.*other.field, &other == &f) << f.control << " set, " << other.control;
    Find<QCheckBox>(d.get(), f.control)->setChecked(false);
  }
}

TEST_F(TfrmConnectTest, GroupsHostsDragsAndDeletesReachTheFile) {
  auto d = Open();
  THostTreeModel* model = d->Model();
  auto* deleteButton = Find<QPushButton>(d.get(), "btnDelete");
  EXPECT_FALSE(deleteButton->isEnabled());  // nothing to delete
  Find<QPushButton>(d.get(), "btnGroup")->click();
  EditCaption(*d, "本社");
  EXPECT_TRUE(deleteButton->isEnabled());
  Find<QPushButton>(d.get(), "btnAdd")->click();  // a selected group takes it as last child
  EditCaption(*d, "h1");
  d->View()->selectionModel()->clear();  // nothing selected: the top level
  EXPECT_FALSE(deleteButton->isEnabled());
  Find<QPushButton>(d.get(), "btnAdd")->click();
  EditCaption(*d, "h2");
  Find<QPushButton>(d.get(), "btnGroup")->click();  // beside the selected host
  EditCaption(*d, "支社");
  EXPECT_EQ(Shape(d->Tree()), "本社/g+-1 h1/h0 h2/h-1 支社/g--1 ");

  auto drop = [&](const char* node, const char* onto) {
    const QModelIndex target = onto ? model->IndexOf(Node(*d, onto)) : QModelIndex();
    std::unique_ptr<QMimeData> data(model->mimeData({model->IndexOf(Node(*d, node))}));
    const bool can = model->canDropMimeData(data.get(), Qt::MoveAction, -1, 0, target);
    const bool done = model->dropMimeData(data.get(), Qt::MoveAction, -1, 0, target);
    EXPECT_EQ(can, done);
    return done;
  };
  EXPECT_TRUE(drop("h2", "支社"));  // onto a group: its first child
  EXPECT_TRUE(drop("本社", "h2"));  // onto a host: before it, still open
  EXPECT_EQ(Shape(d->Tree()), "支社/g--1 本社/g+0 h1/h1 h2/h0 ");
  EXPECT_FALSE(drop("支社", "h1"));  // never into itself
  EXPECT_TRUE(drop("h1", nullptr));  // onto empty space: the last top-level node
  EXPECT_EQ(Shape(d->Tree()), "支社/g--1 本社/g+0 h2/h0 h1/h-1 ");
  // The view shows the tree as it is now.
  for (const THostNode* n : d->Tree().Nodes()) {
    const QModelIndex index = model->IndexOf(n);
    EXPECT_EQ(model->NodeOf(index.parent()), n->Parent) << n->Caption();
    if (n->IsGroup) {
      EXPECT_EQ(d->View()->isExpanded(index), n->Expanded) << n->Caption();
    }
  }

  // Deleting asks first; No keeps everything.
  Select(*d, Node(*d, "本社"));
  Find<QPushButton>(d.get(), "btnDelete")->click();
  QMessageBox* question = OpenBox(d.get());
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->text(), ToQString("設定を削除します"));
  Answer(question, QMessageBox::No);
  EXPECT_EQ(d->Tree().Count(), 4);
  Find<QPushButton>(d.get(), "btnDelete")->click();
  Answer(OpenBox(d.get()), QMessageBox::Yes);
  // The selection goes to the next sibling, which is shown.
  EXPECT_EQ(Shape(d->Tree()), "支社/g+-1 h2/h0 h1/h-1 ");
  EXPECT_EQ(d->Tree().Current(), Node(*d, "h2"));
  EXPECT_EQ(Find<QLineEdit>(d.get(), "HostNameTxt")->text(), "h2");

  ASSERT_EQ(SaveToIni(*d), "");
  EXPECT_EQ(Shape(Stored()), "支社/g+-1 h2/h0 h1/h-1 ");
  auto again = Make();
  EXPECT_EQ(Shape(again->Tree()), "支社/g+-1 h2/h0 h1/h-1 ");
  EXPECT_EQ(again->Model()->rowCount(), 2);
  EXPECT_TRUE(again->View()->isExpanded(again->Model()->index(0, 0)));
}

// Dropped on the view: any point of a row is onto that row (the tree has no rule for "between
// two rows"), and below the last row is empty space. (Qt delivers no drag event while no drag
// runs, so the test goes to the view's drop itself.)
TEST_F(TfrmConnectTest, DropsOnTheViewLandOntoTheRowUnderTheMouse) {
  THostTree tree;
  THostNode* g = tree.AppendGroup("G");
  g->Expanded = true;
  tree.AppendHost(Registered("a", "a.example.jp", "21"), g);
  tree.AppendHost(Registered("b", "b.example.jp", "21"));
  tree.AppendHost(Registered("c", "c.example.jp", "21"));
  Store(tree);
  auto d = Open();
  d->resize(700, 500);
  Settle();
  THostTreeModel* model = d->Model();
  QWidget* viewport = d->View()->viewport();
  auto dropAt = [&](const char* node, QPoint at) {
    std::unique_ptr<QMimeData> data(model->mimeData({model->IndexOf(Node(*d, node))}));
    return d->View()->DropAt(data.get(), at);
  };
  auto rectOf = [&](const char* node) {
    return d->View()->visualRect(model->IndexOf(Node(*d, node)));
  };
  // The top edge of a group: its first child.
  EXPECT_TRUE(dropAt("c", rectOf("G").topLeft() + QPoint(30, 1)));
  EXPECT_EQ(Shape(d->Tree()), "G/g+-1 c/h0 a/h0 b/h-1 ");
  // The bottom edge of a host: before it.
  EXPECT_TRUE(dropAt("b", rectOf("a").bottomLeft() + QPoint(40, -1)));
  EXPECT_EQ(Shape(d->Tree()), "G/g+-1 c/h0 b/h0 a/h0 ");
  EXPECT_TRUE(dropAt("c", QPoint(40, viewport->height() - 5)));  // empty space
  EXPECT_EQ(Shape(d->Tree()), "G/g+-1 b/h0 a/h0 c/h-1 ");
  EXPECT_FALSE(dropAt("G", rectOf("a").center()));  // into itself
  EXPECT_EQ(Shape(d->Tree()), "G/g+-1 b/h0 a/h0 c/h-1 ");
}

// The dialog edits its owner's tree and position and never the file: what it shows reaches
// them when committed, and another manager on the same tree shows it.
TEST_F(TfrmConnectTest, EditsReachTheOwnersTreeNotTheFile) {
  THostTree hosts;
  TDialogPosRec pos;
  {
    TfrmConnect d(hosts, pos, options);
    d.open();
    Settle();
    Find<QPushButton>(&d, "btnAdd")->click();
    EditCaption(d, "");
    Find<QLineEdit>(&d, "HostTxt")->setText("kept.example.jp");
    ASSERT_EQ(hosts.Count(), 1);
    EXPECT_EQ(hosts.NodeAt(0)->Host.Host, "");  // typed, not yet stored
    d.move(70, 80);
    d.Commit();
    EXPECT_EQ(pos, (TDialogPosRec{80, 70}));
  }
  ASSERT_EQ(hosts.Count(), 1);
  EXPECT_EQ(hosts.NodeAt(0)->Caption(), "新規");
  EXPECT_EQ(hosts.NodeAt(0)->Host.Host, "kept.example.jp");
  EXPECT_TRUE(Stored().Empty());
  TfrmConnect again(hosts, pos, options);
  EXPECT_EQ(Find<QLineEdit>(&again, "HostTxt")->text(), "kept.example.jp");
}

TEST_F(TfrmConnectTest, ConnectChecksWarnAndKeepTheDialogOpen) {
  THostTree tree;
  THostNode* group = tree.AppendGroup("G");
  tree.AppendHost(Registered("noaddr", "", "21"), group);
  tree.AppendHost(Registered("badport", "h.example.jp", "2l"), group);
  tree.AppendHost(Registered("ok", "127.0.0.1", "2121"), group);
  Store(tree);
  auto d = Open();
  EXPECT_EQ(d->Tree().Current(), nullptr);

  const struct {
    const char* select;
    const char* warning;
  } cases[] = {
      {nullptr, "接続先が選択されていません"},
      {"noaddr", "接続先のアドレスが指定されていません"},
      {"badport", "Portを決定できません"},
  };
  for (const auto& c : cases) {
    if (c.select) Select(*d, Node(*d, c.select));
    Find<QPushButton>(d.get(), "btnConnect")->click();
    QMessageBox* warning = OpenBox(d.get());
    ASSERT_NE(warning, nullptr) << c.warning;
    EXPECT_EQ(warning->text(), ToQString(c.warning));
    Answer(warning, QMessageBox::Ok);
    EXPECT_TRUE(d->isVisible());
  }
  EXPECT_TRUE(connected.empty());

  // The port typed in the box is stored before the check.
  Find<QLineEdit>(d.get(), "PortTxt")->setText("21");
  Find<QPushButton>(d.get(), "btnConnect")->click();
  ASSERT_EQ(connected.size(), 1u);
  EXPECT_EQ(connected[0].HostName, "badport");
  EXPECT_EQ(connected[0].Port, "21");
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(d->result(), QDialog::Accepted);
  EXPECT_EQ(d->ConnectedHost(), Node(*d, "badport"));
  EXPECT_EQ(closed, 0);
}

TEST_F(TfrmConnectTest, KeysAndDoubleClicks) {
  THostTree tree;
  THostNode* group = tree.AppendGroup("G");
  tree.AppendHost(Registered("a", "a.example.jp", "21"), group);
  tree.AppendHost(Registered("b", "b.example.jp", "21"));
  Store(tree);

  auto d = Open();
  EXPECT_EQ(d->focusWidget(), Find<QPushButton>(d.get(), "btnConnect"));
  // Enter in an edit box moves on; it neither connects nor closes.
  auto* address = Find<QLineEdit>(d.get(), "HostTxt");
  Select(*d, Node(*d, "b"));
  address->setFocus();
  Key(address, Qt::Key_Return);
  EXPECT_EQ(d->focusWidget(), Find<QLineEdit>(d.get(), "PortTxt"));
  EXPECT_TRUE(d->isVisible());
  EXPECT_TRUE(connected.empty());
  // Enter in the tree connects.
  Key(d->View(), Qt::Key_Return);
  ASSERT_EQ(connected.size(), 1u);
  EXPECT_EQ(connected.back().HostName, "b");

  // A double-click on a group opens it; on a host it connects.
  d->open();
  Settle();
  THostTreeView* view = d->View();
  view->collapseAll();
  const QPoint onGroup = view->visualRect(d->Model()->IndexOf(Node(*d, "G"))).center();
  uitest::DoubleClick(view->viewport(), onGroup);
  EXPECT_EQ(connected.size(), 1u);
  EXPECT_TRUE(view->isExpanded(d->Model()->IndexOf(Node(*d, "G"))));
  const QPoint onHost = view->visualRect(d->Model()->IndexOf(Node(*d, "a"))).center();
  uitest::DoubleClick(view->viewport(), onHost);
  ASSERT_EQ(connected.size(), 2u);
  EXPECT_EQ(connected.back().HostName, "a");

  // Escape closes like "閉じる", keeping what was typed.
  d->open();
  Settle();
  Find<QLineEdit>(d.get(), "eHostDir")->setText("/typed");
  Key(d.get(), Qt::Key_Escape);
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(connected.size(), 2u);
  EXPECT_EQ(Node(*d, "a")->Host.HostDir, "/typed");
}

TEST_F(TfrmConnectTest, ConnectByName) {
  THostTree tree;
  tree.AppendHost(Registered("h2", "top.example.jp", "21"));
  THostNode* group = tree.AppendGroup("G");
  tree.AppendHost(Registered("h2", "in-g.example.jp", "21"), group);
  tree.AppendHost(Registered("empty", "", "21"), group);
  Store(tree);
  auto d = Make();

  const struct {
    const char* name;
    const char* host;  // nullptr: nothing connects
  } cases[] = {
      {"/G/h2", "in-g.example.jp"}, {"h2", "top.example.jp"}, {"/G", nullptr},
      {"/X/h2", nullptr},           {"nobody", nullptr},
  };
  for (const auto& c : cases) {
    connected.clear();
    EXPECT_EQ(d->ConnectByName(c.name), c.host != nullptr) << c.name;
    ASSERT_EQ(connected.size(), c.host ? 1u : 0u) << c.name;
    if (c.host) {
      EXPECT_EQ(connected[0].Host, c.host);
    }
    EXPECT_FALSE(d->isVisible());
  }
  // Found but not connectable: the warning shows, nothing connects.
  connected.clear();
  EXPECT_FALSE(d->ConnectByName("/G/empty"));
  QMessageBox* warning = OpenBox(d.get());
  ASSERT_NE(warning, nullptr);
  EXPECT_EQ(warning->text(), ToQString("接続先のアドレスが指定されていません"));
  Answer(warning, QMessageBox::Ok);
  EXPECT_TRUE(connected.empty());

  // A host menu entry connects without storing the shown settings into the previous host.
  d->ConnectByName("h2");
  Find<QLineEdit>(d.get(), "eHostDir")->setText("/not stored");
  EXPECT_TRUE(d->ConnectHost(Node(*d, "empty")->Parent->Children[0].get()));
  EXPECT_EQ(connected.back().Host, "in-g.example.jp");
  EXPECT_EQ(d->Tree().NodeAt(0)->Host.HostDir, "");
  EXPECT_FALSE(d->ConnectHost(Node(*d, "G")));
}

TEST_F(TfrmConnectTest, AnonymousAsksForTheMailAddressWhenThereIsNone) {
  options.MailAddress.clear();
  auto d = Open();
  std::vector<std::string> learned;
  d->OnMailAddress = [&](const std::string& a) { learned.push_back(a); };
  Find<QPushButton>(d.get(), "btnAdd")->click();
  EditCaption(*d, "");
  auto* anonymous = Find<QCheckBox>(d.get(), "CheckBox2");
  auto* user = Find<QLineEdit>(d.get(), "UserTxt");

  auto prompt = [&] {
    TfrmPrompt* box = nullptr;
    for (TfrmPrompt* p : d->findChildren<TfrmPrompt*>())
      if (p->isVisible()) box = p;
    return box;
  };
  anonymous->click();
  EXPECT_FALSE(user->isEnabled());
  TfrmPrompt* box = prompt();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->windowTitle(), "anonymous");
  EXPECT_EQ(Find<QLabel>(box, "lbPrompt")->text(), ToQString("メールアドレスを入力してください"));
  box->reject();  // nothing typed: the boxes stay usable
  Settle();
  EXPECT_TRUE(user->isEnabled());
  EXPECT_TRUE(learned.empty());

  anonymous->click();  // off
  EXPECT_TRUE(user->isEnabled());
  anonymous->click();  // on again: asked again
  box = prompt();
  ASSERT_NE(box, nullptr);
  Type(box->Edit(), "me@example.jp");
  box->accept();
  Settle();
  EXPECT_EQ(learned, std::vector<std::string>{"me@example.jp"});
  EXPECT_FALSE(user->isEnabled());
  anonymous->click();
  anonymous->click();
  EXPECT_EQ(prompt(), nullptr);  // known now
}

TEST_F(TfrmConnectTest, PasswordsShowStarsAndStayStorable) {
  auto d = Open();
  Find<QPushButton>(d.get(), "btnAdd")->click();
  EditCaption(*d, "");
  auto* pass = Find<QLineEdit>(d.get(), "PassTxt");
  auto* savePass = Find<QCheckBox>(d.get(), "CheckBox3");
  Type(pass, "pw~");
  EXPECT_EQ(pass->displayText(), "***");
  // "~" cannot be stored: ticking "パスワード保存" is refused with the message of the file.
  savePass->click();
  EXPECT_FALSE(savePass->isChecked());
  QMessageBox* warning = OpenBox(d.get());
  ASSERT_NE(warning, nullptr);
  EXPECT_EQ(warning->text(), ToQString("未対応パスワードキャラクタ"));
  Answer(warning, QMessageBox::Ok);
  // While it is ticked, only what can be stored is typed.
  pass->clear();
  savePass->click();
  ASSERT_TRUE(savePass->isChecked());
  Type(pass, "aあ~b");
  EXPECT_EQ(pass->text(), "ab");
  ASSERT_EQ(SaveToIni(*d), "");
  EXPECT_EQ(Stored().NodeAt(0)->Host.Pass, "ab");
}

TEST_F(TfrmConnectTest, FolderBytesTheScreenCannotShowSurvive) {
  THostTree tree;
  THost h = Registered("h", "h.example.jp", "21");
  h.LocalDir = "/tmp/caf\xE9";  // not UTF-8: shown escaped
  tree.Select(tree.AppendHost(h));
  Store(tree);
  auto d = Open();
  Find<QLineEdit>(d.get(), "HostTxt")->setText("other.example.jp");
  ASSERT_EQ(SaveToIni(*d), "");
  EXPECT_EQ(Stored().NodeAt(0)->Host.LocalDir, "/tmp/caf\xE9");
  EXPECT_EQ(Stored().NodeAt(0)->Host.Host, "other.example.jp");
  // Edited, the folder is what was typed.
  Find<QLineEdit>(d.get(), "eLocalDir")->setText(ToQString("/tmp/作業"));
  ASSERT_EQ(SaveToIni(*d), "");
  EXPECT_EQ(Stored().NodeAt(0)->Host.LocalDir, "/tmp/作業");
}

TEST_F(TfrmConnectTest, CacheSwitchEnablesTreeOnlyAndFolderBrowserStartsAtTheBox) {
  auto d = Open();
  Find<QPushButton>(d.get(), "btnAdd")->click();
  EditCaption(*d, "");
  auto* cache = Find<QCheckBox>(d.get(), "CheckBox11");
  auto* onlyTree = Find<QCheckBox>(d.get(), "ckOnlyTree");
  cache->setChecked(false);
  EXPECT_FALSE(onlyTree->isEnabled());
  cache->setChecked(true);
  EXPECT_TRUE(onlyTree->isEnabled());

  Find<QLineEdit>(d.get(), "eLocalDir")->setText(ToQString(dir.Path()));
  Find<QAbstractButton>(d.get(), "btnLocalDir")->click();
  auto* browser = d->findChild<QFileDialog*>("dlgLocalDir");
  ASSERT_NE(browser, nullptr);
  EXPECT_TRUE(browser->isVisible());
  EXPECT_EQ(browser->directory().absolutePath(), ToQString(dir.Path()));
  const std::string chosen = dir.Path() + "/選択";
  std::filesystem::create_directory(chosen);
  browser->selectFile(ToQString(chosen));
  static_cast<QDialog*>(browser)->accept();
  Settle();
  EXPECT_EQ(Find<QLineEdit>(d.get(), "eLocalDir")->text(), ToQString(chosen));
}

TEST_F(TfrmConnectTest, PositionComesBackAndStaysOnTheScreen) {
  SaveHostManagerPos(ini, {40, 30});
  {
    auto d = Open();
    EXPECT_EQ(d->pos(), QPoint(30, 40));
    d->move(70, 80);
    ASSERT_EQ(SaveToIni(*d), "");
    EXPECT_EQ(LoadHostManagerPos(ini), (TDialogPosRec{80, 70}));
  }
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const struct {
    TDialogPosRec stored;
    const char* what;
  } cases[] = {{{100, -1}, "centred"}, {{5000, 9000}, "beyond the screen"}, {{-300, -50}, "above"}};
  for (const auto& c : cases) {
    SaveHostManagerPos(ini, c.stored);
    auto d = Open();
    const QRect placed = d->frameGeometry();
    EXPECT_TRUE(screen.contains(placed.topLeft())) << c.what;
    if (c.stored.Left == -1) {
      EXPECT_LE(std::abs(placed.center().x() - screen.center().x()), 1) << c.what;
      EXPECT_EQ(placed.top(), 100);
    }
  }
}

TEST_F(TfrmConnectTest, AFileThatCannotBeWrittenIsReportedNotThrown) {
  test::WriteBytes(dir.File("plain"), "x");
  ini.SetFileName(dir.File("plain") + "/Kaminex.ini");  // a folder that is a file
  auto d = Open();
  Find<QPushButton>(d.get(), "btnAdd")->click();
  EditCaption(*d, "");
  const std::string error = SaveToIni(*d);
  EXPECT_NE(error.find("に書き込めません"), std::string::npos) << error;
}

}  // namespace
}  // namespace kaminex::ui
