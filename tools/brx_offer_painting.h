// SPDX-License-Identifier: Apache-2.0
// The start of brx-offer's programs that paint printed offers: each is a GUI application without
// a display of its own.
#pragma once

#include "tools/brx_offer_cli.h"

#include <QGuiApplication>

namespace brxoffer {

// Printed offers are laid out and painted with the fonts of a GUI application; when no platform
// is chosen the offscreen one serves, so that no display is needed.
inline int runPaintingCommand(int argc, char** argv, const QString& name, const Command& command) {
    qInstallMessageHandler(onlyQtErrors);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QGuiApplication application(argc, argv);
    return runCommand({{name, command}});
}

} // namespace brxoffer
