#pragma once

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

#include "ui/QtText.h"

// Input as the user gives it, without QtTest: events sent to the widget that has to take them.
namespace kaminex::uitest {

template <typename T>
T* Find(const QObject* parent, const char* name) {
  T* found = parent->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

inline void Key(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(widget, &release);
}

// Typed character by character, as the keyboard would give it.
inline void Type(QWidget* widget, const std::string& utf8) {
  for (const QChar c : ui::ToQString(utf8))
    Key(widget, 0, Qt::NoModifier, QString(c));
}

inline void Mouse(QWidget* widget, QEvent::Type type, const QPoint& at) {
  QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

inline void DoubleClick(QWidget* widget, const QPoint& at) {
  Mouse(widget, QEvent::MouseButtonPress, at);
  Mouse(widget, QEvent::MouseButtonRelease, at);
  Mouse(widget, QEvent::MouseButtonDblClick, at);
  Mouse(widget, QEvent::MouseButtonRelease, at);
}

// Lets posted events (deferred deletes among them) run.
// The loop turns for ms milliseconds.
inline void Wait(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The loop turns until done or limitMs have passed; whether done.
inline bool WaitFor(const std::function<bool()>& done, int limitMs = 10000) {
  for (int waited = 0; !done() && waited < limitMs; waited += 20)
    Wait(20);
  return done();
}

inline void Settle() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

// The visible message box that parent opened, or nullptr.
inline QMessageBox* OpenBox(const QWidget* parent) {
  for (QMessageBox* box : parent->findChildren<QMessageBox*>())
    if (box->isVisible()) return box;
  return nullptr;
}

// Answers the open message box with the given button and lets it go.
inline void Answer(QMessageBox* box, QMessageBox::StandardButton button) {
  ASSERT_NE(box, nullptr);
  box->button(button)->click();
  Settle();
}

}  // namespace kaminex::uitest
