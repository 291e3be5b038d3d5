#pragma once
// The windows the screenshot tool opens. Each subsystem adds a file
// tests/screenshots/shots_<subsystem>.cpp holding registrations such as
//   static ShotRegistrar reg(QStringLiteral("frmAbout"), [](ShotContext &) { return new frmAbout; });
// The tool opens each window offscreen on a small fixture database, waits for its
// events to settle, and writes OUT_DIR/<name>.png.
#include <QString>
#include <functional>
#include <vector>

class QWidget;
class TestEnv;

struct ShotContext {
    TestEnv *env = nullptr; // the fixture database, already logged in as "admin"
};

struct Shot {
    QString name;
    std::function<QWidget *(ShotContext &)> make; // the window to grab; the tool deletes it
};

std::vector<Shot> &shotRegistry();

struct ShotRegistrar {
    ShotRegistrar(const QString &name, std::function<QWidget *(ShotContext &)> make)
    {
        shotRegistry().push_back({name, std::move(make)});
    }
};
