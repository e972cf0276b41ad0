// Builds the order form's window on Qt widgets as the definition reader hands over its keys.
#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <unordered_map>

#include "control_peer.h"
#include "control_rules.h"
#include "form_builder.h"

class QTabWidget;
class QWidget;

class QtFormBuilder : public FormBuilder {
  public:
    // The window's default client size and frame (control_rules.h).
    static constexpr int kFrameWidth = kWindowFrameWidth;
    static constexpr int kFrameHeight = kWindowFrameHeight;
    static constexpr int kClientWidth = kDefaultClientWidth;
    static constexpr int kClientHeight = kDefaultClientHeight;

    struct Hooks {
        std::function<void(int tag)> controlEvent;    // a control fired its event
        std::function<void(const QString&)> caption;  // the window caption changed
    };

    QtFormBuilder(QWidget* window, QTabWidget* pages, Hooks hooks);

    void SetWindowWidth(int width) override;
    void SetWindowHeight(int height) override;
    void SetWindowCaption(const std::string& caption) override;
    void SetTabWidth(int width) override;
    void AddPage(const std::string& caption) override;
    void* CreateControl(ControlKind kind, int page, int tag) override;
    void SetControl(void* control, ControlKind kind, ControlKey key,
                    const ControlValue& value) override;

    // The peer of a control this builder made, or null.
    ControlPeer* Peer(void* control) const;

    // Left = (screen - window) / 2, top likewise, never above or left of the screen.
    static void CentreOnScreen(QWidget* window);

  private:
    QWidget* window_;
    QTabWidget* pages_;
    Hooks hooks_;
    QList<QWidget*> pageWidgets_;
    std::unordered_map<void*, std::unique_ptr<ControlPeer>> peers_;
};
