// SPDX-License-Identifier: Apache-2.0
// brx-offer-pdf: brx-offer pdf, the printed offer of one lot written to a PDF file, started by
// brx-offer. It and brx-offer-bundle alone of brx-offer's programs load Qt's painting and printing
// libraries.

#include "print/offer_pdf.h"
#include "tools/brx_offer_cli.h"
#include "tools/brx_offer_painting.h"

using namespace brxoffer;

namespace {

int pdfCommand(const QStringList& args) {
    const LotArguments arguments = parseLotArguments(args);
    if (arguments.output.isEmpty())
        throw UsageError{QStringLiteral("липсва -o OUT.pdf")};
    TenderLot lot(arguments.file, arguments.lotCode);
    ArgumentDialogs dialogs(arguments.offerType, arguments.output);
    OfferPdf(lot.connection(), lot.sources(), dialogs).write(arguments.offerType, arguments.output);
    if (dialogs.failed())
        return 1;
    print(stdout, arguments.output);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return runPaintingCommand(argc, argv, QStringLiteral("pdf"), pdfCommand);
}
