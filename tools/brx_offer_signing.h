// SPDX-License-Identifier: Apache-2.0
#pragma once

// What the commands that sign share: the options taken from the command line and the key opened
// from them, its PIN or password asked once.

#include "sign/signing_key.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace brxoffer {

// Takes `option`'s value out of `args`; empty when it is not there.
QString takeOption(QStringList& args, const QString& option);

// Refuses, as a usage error, any option left among `positional`.
void refuseUnknownOptions(const QStringList& positional);

// Where the key to sign with is: --token URL or --p12 FILE, and --pin-file F.
struct KeyOptions {
    QString tokenUrl;
    QString keyFile;
    QString pinFile;

    bool empty() const { return tokenUrl.isEmpty() && keyFile.isEmpty() && pinFile.isEmpty(); }
};

// Takes the key's options out of `args`, refusing --token and --p12 together as a usage error
// before anything is read.
KeyOptions takeKeyOptions(QStringList& args);

// The key to sign with: of the .p12/.pfx file `keyFile`, or of the one certificate on the tokens
// `tokenUrl` matches (all tokens present without it), the certificate shown on standard error.
// The PIN or password comes from the first line of `pinFile`, or is typed on the terminal
// without being shown, once. A token's certificate that cannot sign is refused before the PIN
// is asked. Nothing when the bidder typed nothing.
std::unique_ptr<sign::SigningKey> openSigningKey(const KeyOptions& options);

} // namespace brxoffer
