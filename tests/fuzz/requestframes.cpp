// SPDX-License-Identifier: MIT
//
// The server's requests as a companion receives them, in pieces, and what they hold.
#include "companions/browser/pageaddress.h"
#include "companions/common/framereader.h"
#include "companions/signature/failure.h"
#include "companions/signature/ink.h"
#include "companions/signature/signingrequest.h"
#include "tests/fuzz/fuzztarget.h"

#include <QtEndian>

namespace {

const QMap<int, int> partsOfType{{1, 1}, {2, 2}};

QByteArray number(qint32 value)
{
    return QByteArray(reinterpret_cast<const char *>(&value), sizeof value);
}

QByteArray frame(int type, const QList<QByteArray> &parts)
{
    QByteArray bytes = number(type);
    for (const QByteArray &part : parts) {
        bytes += number(part.size()) + part;
    }
    return bytes;
}

QList<Request> read(const QByteArray &bytes, int piece)
{
    FrameReader reader(partsOfType);
    QList<Request> requests;
    for (int at = 0; at < bytes.size(); at += piece) {
        requests << reader.feed(bytes.mid(at, piece));
    }
    return requests;
}

void parseSigning(const Request &request)
{
    try {
        SigningRequest signing;
        signing.read(request.type, request.parts.first());
        fuzz::require(signing.page >= 1 && !signing.inkPlace().isEmpty(), "a place to sign");
    } catch (const SigningFailure &) { // NOLINT(bugprone-empty-catch): what it is for
    }
    try {
        const Ink ink = Ink::fromJson(request.parts.last());
        ink.lines(QSizeF(100, 40));
    } catch (const QString &) { // NOLINT(bugprone-empty-catch)
    }
}

void parsePage(const Request &request)
{
    const PageAddress page = pageAddress(QString::fromUtf8(request.parts.first()));
    page.shown();
    withData(page.url, QString::fromUtf8(request.parts.last()));
}

} // namespace

void fuzz::prepare() { }

void fuzz::run(const QByteArray &input)
{
    Fields fields(input);
    const int piece = 1 + fields.byte();
    const QByteArray bytes = fields.rest();
    const QList<Request> requests = read(bytes, piece);
    const QList<Request> atOnce = read(bytes, std::max(1, bytes.size()));
    require(requests.size() == atOnce.size(), "the same requests in any pieces");
    for (int i = 0; i < requests.size(); ++i) {
        require(requests[i].type == atOnce[i].type && requests[i].parts == atOnce[i].parts,
                "the same request in any pieces");
        parseSigning(requests[i]);
        parsePage(requests[i]);
    }
}

QList<QByteArray> fuzz::seeds()
{
    const QByteArray signing =
        R"({"pdfpath":"a.pdf","xmlpath":"b.xml","location":"1,20,30,100,40",)"
        R"("retain":"1","timeout":60})";
    const QByteArray strokes = "[[[0.1,0.2],[0.3,0.4,0.5],[0.5,0.6,0.7,0.8]],[[0.9,0.9]]]";
    return {
        '\x03' + frame(1, {"/opt/pages/a.html"}),
        '\x08' + frame(2, {"https://user:word@example.org/a?b=c#d", "{\"no\":\"A 17\"}"}),
        '\xff' + frame(1, {"file:///tmp/a%20b.html"}) + frame(2, {signing, strokes}),
    };
}
