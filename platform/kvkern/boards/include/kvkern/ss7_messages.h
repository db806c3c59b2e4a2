// The call-control messages of the SS7 user parts as the library writes and
// reads them in MSUs: TUP (service indicator 4) and ISUP (service indicator
// 5), national network, 24-bit point codes. The encodings are the library's
// choice, after the standard ones:
//
// MSU: SIO, then the routing label, then the message.
// - SIO: 0x84 TUP, 0x85 ISUP (network indicator national, 0x80).
// - Routing label: DPC, 3 bytes, least significant first; OPC, 3 bytes; then
//   for ISUP the SLS byte (low 4 bits) and the CIC in 2 bytes (12 bits,
//   least significant byte first); for TUP the CIC in 2 bytes (12 bits;
//   its low 4 bits serve as the SLS).
// - The CIC of a circuit is its timeslot on its span (1 to 31).
//
// ISUP, after the CIC: the message type byte, then its parameters:
// - IAM 0x01: nature of connection 0x00, forward call indicators 0x60 0x01,
//   calling party's category 0x0A, transmission medium 0x00 (speech);
//   pointer 2 to the called party number, pointer to the optional part;
//   called party number: length, odd/even and nature of address (0x03
//   national), numbering plan 0x10, the digits two a byte (the first in the
//   low half, a filler 0 after an odd last digit); optional part: the
//   calling party number (code 0x0A, as the called one with 0x13 for
//   numbering plan, presentation and screening) when there is one, then
//   the end byte 0x00;
// - ACM 0x06: backward call indicators 0x16 0x14, pointer 0;
// - ANM 0x09: pointer 0; CON 0x07 (answered at once) is read as ANM;
// - REL 0x0C: pointer 2 to the cause, pointer 0; cause indicators: length 2,
//   0x80 (standard coding, user location), 0x80 | the cause value;
// - RLC 0x10: pointer 0.
//
// TUP, after the CIC: the heading byte (H1 in the high half, H0 in the low),
// then its parameters:
// - IAI 0x21 (initial address with the calling number): indicators 0x0A
//   0x00 (ordinary subscriber), the called number (its digit count in the
//   low half of a byte and the first digit in the high half, then two
//   digits a byte as for ISUP; at most 15 digits), the first indicator
//   octet 0x10 (calling line identity follows) and the calling number (a
//   byte 0x00, then the digits as the called number); IAM 0x11 (no calling
//   number) has the indicators and the called number only;
// - ACM 0x14: message indicators 0x01;
// - ANC 0x16 (answer, charge); ANN 0x26 (answer, no charge) is read as ANC;
// - CBK 0x36 (clear back), CLF 0x46 (clear forward), RLG 0x56 (release
//   guard): no parameters. A TUP release carries no cause: it is read as 16
//   (normal clearing).
//
// Digits are '0' to '9'; 11 and 12 are written '*' and '#'.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvkern
{

enum class UserPart
{
    Tup,
    Isup,
};

enum class CallMsg
{
    None,            // an MSU of another user part, or one the library does not read
    Setup,           // ISUP IAM, TUP IAM or IAI
    Alerting,        // address complete: ISUP ACM, TUP ACM
    Answer,          // ISUP ANM or CON, TUP ANC or ANN
    ClearBack,       // TUP CBK: the called party hung up
    Release,         // ISUP REL, TUP CLF
    ReleaseComplete, // ISUP RLC, TUP RLG
};

struct CallMessage
{
    UserPart part = UserPart::Isup;
    CallMsg type = CallMsg::None;
    uint32_t dpc = 0, opc = 0; // 24 bits each
    uint16_t cic = 0;          // 12 bits
    std::string called, calling;
    int cause = 16; // REL
};

// The MSU of a message; empty when it cannot be written (type None, a
// number with a character that is not a digit, or a TUP number longer than
// 15 digits).
std::vector<uint8_t> EncodeCallMessage(const CallMessage& m);

// Reads an MSU (SIO first); false when it is no call-control message of TUP
// or ISUP or does not hold together.
bool DecodeCallMessage(const uint8_t* msu, size_t n, CallMessage* m);

} // namespace kvkern
