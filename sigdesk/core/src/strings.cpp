#include "sigdesk/strings.h"

#include <cctype>
#include <cstdlib>
#include <map>

namespace sigdesk
{

namespace
{

struct Text
{
    const char* zh;
    const char* en;
};

// Ids and texts of the string table. In 137, 150, 151 and 181 to 191 the
// backslash before each inner double quote is part of the text.
const std::map<int, Text>& table()
{
    static const std::map<int, Text> t = {
        {101, {"关于 Sigdesk(&A)...", "About Sigdesk(&A)..."}},
        {102, {"创建存放日志文件的文件夹失败", "Fail to create log folder"}},
        {103,
         {"SS7服务器初始化失败:找不到配置文件%s",
          "SS7 server initialization: fail to find configuration file %s"}},
        {104, {"警告", "Alarm"}},
        {105,
         {"关闭本No.7信令服务程序将导致其他客户端程序不能正常运行！真的要关闭？",
          "Other client programs can not work normally if this SS7 server is closed! are you sure to close "
          "it ?"}},
        {106, {"链路组", "Linkset"}},
        {107, {"链路组状态", "Linkset state"}},
        {108, {"链路@物理位置", "Link@physical position"}},
        {109, {"网络", "Network"}},
        {110, {"同步", "Sync"}},
        {111, {"链路状态", "Link state"}},
        {112, {"保持时间", "State time"}},
        {113, {"定位", "Positioning"}},
        {114, {"发送MSU", "Send MSU"}},
        {115, {"接收MSU", "Receive MSU"}},
        {116, {"倒换MSU", "Switchover MSU"}},
        {117, {"连接", "Connected"}},
        {118, {"客户", "ClientId"}},
        {119, {"IP地址", "IP address"}},
        {120, {"断开", "Disconnected"}},
        {121, {"MTP3监视终端:从对端接收到的MSU", "MTP3 monitoring terminator: MSU from remote end"}},
        {122, {"MTP3监视终端:向对端发送的MSU", "MTP3 monitoring terminator: MSU sent to remote end"}},
        {123, {"DPC编码", "DPC code"}},
        {124, {"DPC状态", "DPC state"}},
        {125, {"DPC路由(链路组)表", "DPC route table"}},
        {126,
         {"更新日志文件失败，MSU消息将不会被写入日志文件",
          "Fail to update log file, MSU message are not written to log file. "}},
        {127, {"失步", "ASync"}},
        {128, {"启动MTP2", "Initiate MTP2"}},
        {129, {"紧急启动MTP2", "Initiate MTP2 urgently"}},
        {130, {"停止MTP2", "Terminate MTP2"}},
        {131, {"取消处理机故障", "Canel processor failure"}},
        {132, {"标志处理机故障", "Mark processor fialure"}},
        {133, {"开始正常倒换FSN=%d", "Start normal switchover of FSN=%d"}},
        {134, {"结束正常倒换", "Terminate normal switchover"}},
        {135, {"开始紧急倒换", "Start urgent switchover"}},
        {136, {"结束紧急倒换", "Terminate urgent switchover"}},
        {137,
         {"%s %s: MTP3向 %d# 信令链路发布命令=\\\"%s\\\"",
          "%s %s: MTP3 send signaling link release command to  %d# =\\\"%s\\\""}},
        {138, {"业务中断", "Service interrupt"}},
        {139, {"初始定位", "Initial positioning"}},
        {140, {"定位/Rdy", "Positioning/Rdy"}},
        {141, {"定位/...", "Positioning/..."}},
        {142, {"业务开通", "Service open"}},
        {143, {"处理机故障", "Processor failure"}},
        {144, {"%s %s: 到DPC[%hu]的路由", "%s %s: route to DPC[%hu]"}},
        {145, {"可用", "Available"}},
        {146, {"不可用", "Unavailable"}},
        {147, {"%s %s: %d# 客户端连接到服务器!", "%s %s: %d# client is connected to server!"}},
        {148, {"%s %s: %d# 信令链路连接到服务器!", "%s %s: %d# signaling link is connected to server !"}},
        {149,
         {"%s %s: %d# 信令链路断开到服务器的连接!",
          "%s %s: %d# signaling link is disconnected from server !"}},
        {150,
         {"%s %s: 错误:TUP建立映射 \\\"DPC[%hu]:CicPcm[%hu] <==> LocalPcm[%hu]@IP[%hu]\\\" 失败",
          "%s %s: Error:TUP fail to set mapping  \\\"DPC[%hu]:CicPcm[%hu] <==> LocalPcm[%hu]@IP[%hu]\\\" "}},
        {151,
         {"%s %s: 错误:ISUP建立映射 \\\"DPC[%hu]:CicPcm[%hu] <==> LocalPcm[%hu]@IP[%hu]\\\" 失败",
          "%s %s: Error:ISUP fail to set mapping \\\"DPC[%hu]:CicPcm[%hu] <==> LocalPcm[%hu]@IP[%hu]\\\" "}},
        {152,
         {"%s %s: 错误:在DPC[%hu]上收到未指定路由TUP消息! PCM:TS=%d:%d",
          "%s %s: Error:TUP message without route information received on DPC[%hu]! PCM:TS=%d:%d"}},
        {153,
         {"%s %s: 错误:查询主控的电路未在服务器中配置! IpID=%d,PCM=%d,TS=%d",
          "%s %s: Error: Error:controlling circuit is not configured in the server! IpID=%d,PCM=%d,TS=%d"}},
        {154,
         {"%s %s: 流控:禁止 %d# 客户端任何发送操作!",
          "%s %s: stream control:all transmission operations on  %d# client are prohibited!"}},
        {155,
         {"%s %s: 流控:允许 %d# 客户端任何发送操作!",
          "%s %s: stream control:allow %d# client for all transmission operations!"}},
        {156, {"恢复", "Resume"}},
        {157, {"暂停", "Pause"}},
        {158,
         {"%s %s: 流控:%s客户端IP[%d]向DPC[%hu]发送L4MSU",
          "%s %s: stream control:%sclient IP[%d] send L4MSU to DPC[%hu]"}},
        {159,
         {"%s %s: 错误:在未定义信令链路(IP[%hu]:%hu#)上收到消息",
          "%s %s: Error:message is received on undefined signaling link (IP[%hu]:%hu#)"}},
        {160,
         {"%s %s: 流控:禁止 %d# 信令链路MTP2发送L2-MSU!",
          "%s %s: stream control:prohibit  %d# signaling link MTP2 to send L2-MSU!"}},
        {161,
         {"%s %s: 流控:允许 %d# 信令链路MTP2发送L2-MSU!",
          "%s %s: stream control:permit  %d# signaling link MTP2 to send L2-MSU!"}},
        {162,
         {"%s %s: 流控:%d# 客户端请求服务器停止向本机%d#链路发送L2-MSU!",
          "%s %s: stream control:%d# client request server to stop sending L2-MSU! to local %d# link!"}},
        {163,
         {"%s %s: 流控:%d# 客户端请求服务器开启向本机%d#链路发送L2-MSU!",
          "%s %s: stream control:%d# client request server to start sending L2-MSU! to local %d# link!"}},
        {164,
         {"%s %s: 错误:%d# 链路发送的信号链路测试消息(SLTM)对端交换机没有应答!",
          "%s %s: Error:No ACK to signal link test message(SLTM) sent on local %d# link  returned from "
          "remote switch !"}},
        {165,
         {"%s %s: 信息:%d# 链路发送的信号链路测试消息(SLTM)应答正常!",
          "%s %s: Information:Normal ACK to signal link test message(SLTM) sent on local %d# link returned "
          "from remote switch !"}},
        {166, {" CAT=%02x MP=%04x 被叫=", " CAT=%02x MP=%04x CalledId="}},
        {167, {" 主叫=%02x,", " CallerId=%02x,"}},
        {168, {" 原被叫=%02x,", " OrigianlCalledID=%02x,"}},
        {169, {" 范围=%02x", " Range=%02x"}},
        {170, {" 状态=", " State="}},
        {171, {" 被叫号码=%02x %02x, ", " CalledId=%02x %02x, "}},
        {172, {"后续号码=", "Subsequent number="}},
        {173, {" 范围=%02x, 电路状态指示=", " Range=%02x, circuit state indicator="}},
        {174, {" 范围=%02x, 状态=", " Range=%02x, state="}},
        {175, {" 阻断类型=%02x", " Inhibit type=%02x"}},
        {176, {"运行日志", "Run log"}},
        {177, {"No.7信令服务器", "SS7 server"}},
        {178, {"网关切换失败!", "Fail to swtich gateway!"}},
        {179,
         {"更新日志文件失败，MSU消息将不会被写入日志文件",
          "Fail to update log file: MSU message is not written to log file. "}},
        {180, {"提示", "Prompt"}},
        {181,
         {"启动No.7信令服务器失败: 无法加载信令处理模块\\\"%s\\\"!",
          "Fail to start SS7 server: load of signaling processing module is unsuccessful\\\"%s\\\"!"}},
        {182,
         {"启动No.7信令服务器失败: \\\"StartSs7Svr()\\\" not found! DLL=%s!",
          "Fail to start SS7 server: \\\"StartSs7Svr()\\\" not found! DLL=%s!"}},
        {183,
         {"启动No.7信令服务器失败: \\\"CloseSs7Svr()\\\" not found! DLL=%s!",
          "Fail to start SS7 server: \\\"CloseSs7Svr()\\\" not found! DLL=%s!"}},
        {184,
         {"启动No.7信令服务器失败: \\\"GetServerInfo()\\\" not found! DLL=%s!",
          "Fail to start SS7 server: \\\"GetServerInfo()\\\" not found! DLL=%s!"}},
        {185,
         {"启动No.7信令服务器失败: \\\"GetClientInfo()\\\" not found! DLL=%s!",
          "Fail to start SS7 server: \\\"GetClientInfo()\\\" not found! DLL=%s!"}},
        {186,
         {"启动No.7信令服务器失败: \\\"GetSs7LinkInfo()\\\" not found! DLL=%s!",
          "Fail to start SS7 server: \\\"GetSs7LinkInfo()\\\" not found! DLL=%s!"}},
        {187,
         {"启动No.7信令服务器失败: \\\"GetLinkSetInfo()\\\" not found! DLL=%s!",
          "Fail to start SS7 server: \\\"GetLinkSetInfo()\\\" not found! DLL=%s!"}},
        {188,
         {"启动No.7信令服务器失败: \\\"GetDpcLinkInfo()\\\" not found! DLL=%s!",
          "Fail to start SS7 server: \\\"GetDpcLinkInfo()\\\" not found! DLL=%s!"}},
        {189,
         {"启动No.7信令服务器失败: \\\"GetSs7ErrMsg()\\\" not found! DLL=%s!",
          "fail to start SS7 server: \\\"GetSs7ErrMsg()\\\" not found! DLL=%s!"}},
        {190,
         {"启动No.7信令服务器失败: \\\"GetMsuQueue()\\\" not found! DLL=%s!",
          "Fail to start SS7 server: \\\"GetMsuQueue()\\\" not found! DLL=%s!"}},
        {191,
         {"启动No.7信令服务器失败: \\\"GwSwitch()\\\" not found! DLL=%s!",
          "Fail to start SS7 server: \\\"GwSwitch()\\\" not found! DLL=%s!"}},
        {192, {" 原因指示码:", " Cause indicator:"}},
        {193, {"Ready", "Ready"}},
        {194, {"Time", "Time"}},
    };
    return t;
}

uint16_t g_lang = kLangEnglish;

} // namespace

uint16_t lcid_from_locale_name(const std::string& name)
{
    std::string n;
    for (char c : name)
    {
        if (c == '.' || c == '@')
            break;
        n.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    if (n == "zh" || n == "zh_cn" || n == "zh-cn" || n == "zh_sg" || n == "zh-sg")
        return 0x0804;
    if (n == "zh_tw" || n == "zh-tw")
        return 0x0404;
    if (n == "zh_hk" || n == "zh-hk")
        return 0x0C04;
    if (n.rfind("ja", 0) == 0)
        return 0x0411;
    if (n.rfind("ko", 0) == 0)
        return 0x0412;
    if (n.rfind("de", 0) == 0)
        return 0x0407;
    if (n.rfind("fr", 0) == 0)
        return 0x040C;
    return 0x0409;
}

uint16_t process_lcid()
{
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* v = std::getenv(var);
        if (v != nullptr && *v != '\0')
            return lcid_from_locale_name(v);
    }
    return 0x0409;
}

void set_text_language(uint16_t lcid)
{
    g_lang = lcid == kLangChinese ? kLangChinese : kLangEnglish;
}
uint16_t text_language()
{
    return g_lang;
}
bool english()
{
    return g_lang != kLangChinese;
}

const char* S(int id, bool in_english)
{
    auto it = table().find(id);
    if (it == table().end())
        return "";
    return in_english ? it->second.en : it->second.zh;
}

const char* S(int id)
{
    return S(id, english());
}

} // namespace sigdesk
