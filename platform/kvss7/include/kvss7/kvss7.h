// The SS7 signalling-server engine "Kvss7": its ten exports and the records
// it hands out. A program loads the engine by name at run time and reads the
// records in place; every record is packed and little-endian. The program
// writes only the two show flags of the server record.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

struct SS7_SERVER_INFO
{
    uint8_t ucReserved0[11];
    uint32_t dwServerIp; // lowest byte first in dotted form
    uint8_t ucReserved15[16];
    int32_t nGatewayCapable;
    uint8_t ucGatewayState; // SS7_GATEWAY_SWITCHABLE: the switch can be made
    uint8_t ucReserved36[8];
    uint8_t ucLinkNum;
    uint8_t ucLinkInService;
    uint8_t ucClientNum;
    uint8_t ucLinkSetNum;
    uint8_t ucDpcNum;
    uint8_t ucReserved49[6];
    int32_t nShowRcvMsu;  // the engine queues received MSUs while non-zero
    int32_t nShowSendMsu; // the same for sent MSUs
    int32_t nPcLength;    // point-code length in bits: 14 or 24
};
static_assert(offsetof(SS7_SERVER_INFO, dwServerIp) == 11);
static_assert(offsetof(SS7_SERVER_INFO, nGatewayCapable) == 31);
static_assert(offsetof(SS7_SERVER_INFO, ucGatewayState) == 35);
static_assert(offsetof(SS7_SERVER_INFO, ucLinkNum) == 44);
static_assert(offsetof(SS7_SERVER_INFO, ucLinkInService) == 45);
static_assert(offsetof(SS7_SERVER_INFO, ucClientNum) == 46);
static_assert(offsetof(SS7_SERVER_INFO, ucLinkSetNum) == 47);
static_assert(offsetof(SS7_SERVER_INFO, ucDpcNum) == 48);
static_assert(offsetof(SS7_SERVER_INFO, nShowRcvMsu) == 55);
static_assert(offsetof(SS7_SERVER_INFO, nShowSendMsu) == 59);
static_assert(offsetof(SS7_SERVER_INFO, nPcLength) == 63);
static_assert(sizeof(SS7_SERVER_INFO) == 67);

constexpr uint8_t SS7_GATEWAY_SWITCHABLE = 2;

struct SS7_LINK_INFO
{
    uint8_t ucIpNo;  // unit number
    uint8_t ucPcmNo; // span number
    uint8_t ucReserved2[8];
    int32_t nConnected;
    uint8_t ucReserved14[112];
    uint8_t ucOutOfSync;
    int32_t nSendMsu;
    int32_t nRcvMsu;
    int32_t nChangeoverMsu;
    uint8_t ucReserved139[10];
};
static_assert(offsetof(SS7_LINK_INFO, ucPcmNo) == 1);
static_assert(offsetof(SS7_LINK_INFO, nConnected) == 10);
static_assert(offsetof(SS7_LINK_INFO, ucOutOfSync) == 126);
static_assert(offsetof(SS7_LINK_INFO, nSendMsu) == 127);
static_assert(offsetof(SS7_LINK_INFO, nRcvMsu) == 131);
static_assert(offsetof(SS7_LINK_INFO, nChangeoverMsu) == 135);
static_assert(sizeof(SS7_LINK_INFO) == 149);

constexpr int SS7_LINKSET_MAX_LINKS = 18;
struct SS7_LINKSET_INFO
{
    uint8_t ucReserved0[4];
    int32_t nLinkNum;
    uint8_t ucReserved8[4];
    int32_t nLink[SS7_LINKSET_MAX_LINKS];
    uint8_t ucReserved84[3];
};
static_assert(offsetof(SS7_LINKSET_INFO, nLinkNum) == 4);
static_assert(offsetof(SS7_LINKSET_INFO, nLink) == 12);
static_assert(sizeof(SS7_LINKSET_INFO) == 87);

constexpr int SS7_DPC_MAX_LINKSETS = 534;
struct SS7_DPC_INFO
{
    uint8_t ucPc[3]; // lowest byte first
    uint8_t ucReserved3[4];
    int32_t nLinkSetNum;
    int32_t nLinkSet[SS7_DPC_MAX_LINKSETS];
};
static_assert(offsetof(SS7_DPC_INFO, nLinkSetNum) == 7);
static_assert(offsetof(SS7_DPC_INFO, nLinkSet) == 11);
static_assert(sizeof(SS7_DPC_INFO) == 2147);

struct SS7_CLIENT_INFO
{
    uint8_t ucReserved0[4];
    uint32_t dwClientIp; // lowest byte first in dotted form
    int32_t nConnected;
    uint8_t ucReserved12[3147];
};
static_assert(offsetof(SS7_CLIENT_INFO, dwClientIp) == 4);
static_assert(offsetof(SS7_CLIENT_INFO, nConnected) == 8);
static_assert(sizeof(SS7_CLIENT_INFO) == 3159);

// A display-queue record: type, sub-value, then the payload. MSU records
// (types 1, 11, 12) carry the MSU length at byte 2 and the MSU from its
// service information octet at byte 4.
struct SS7_MSU_QUEUE_REC
{
    uint8_t ucType;
    uint8_t ucSub;
    uint8_t ucData[1];
};
static_assert(offsetof(SS7_MSU_QUEUE_REC, ucData) == 2);

#pragma pack(pop)

// Display-queue record types that the engine produces.
enum : uint8_t
{
    SS7Q_MTP2_STATE = 0,
    SS7Q_MSU_SENT = 1,
    SS7Q_CLIENT_CONNECTED = 3,
    SS7Q_LINK_CONNECTED = 6,
    SS7Q_LINK_DISCONNECTED = 7,
    SS7Q_CLIENT_STOP_L2 = 10,
    SS7Q_CLIENT_START_L2 = 9,
    SS7Q_MSU_RECEIVED = 11,
    SS7Q_MSU_RECEIVED_L2 = 12,
    SS7Q_LINK_EVENT = 13,
    SS7Q_CLIENT_PROHIBITED = 39,
    SS7Q_CLIENT_ALLOWED = 40,
    SS7Q_ROUTE_AVAILABLE = 43,
    SS7Q_ROUTE_UNAVAILABLE = 44,
    SS7Q_LINK_STATE = 50,
    SS7Q_SLTM_RESULT = 66,
};

// The exports, in the order a program resolves them.
extern "C"
{
    typedef int (*PFN_StartSs7Svr)();
    typedef void (*PFN_CloseSs7Svr)();
    typedef SS7_SERVER_INFO* (*PFN_GetServerInfo)();
    typedef SS7_CLIENT_INFO* (*PFN_GetClientInfo)();
    typedef SS7_LINK_INFO* (*PFN_GetSs7LinkInfo)();
    typedef SS7_LINKSET_INFO* (*PFN_GetLinkSetInfo)();
    typedef SS7_DPC_INFO* (*PFN_GetDpcLinkInfo)();
    typedef char* (*PFN_GetSs7ErrMsg)();
    typedef uint16_t (*PFN_GetMsuQueue)(int* link, uint8_t** record);
    typedef int (*PFN_GwSwitch)();
}
