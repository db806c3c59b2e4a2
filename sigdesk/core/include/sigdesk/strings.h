// The console's string table: every user-visible text in Chinese (language
// 0x0804) and English (0x0409), and the language switch.
//
// The language follows the locale of the process as the thread locale does
// on Windows: the locale name (LC_ALL, else LC_MESSAGES, else LANG) is mapped
// to a language id; Simplified Chinese (zh_CN, zh_SG, zh) is 0x0804 and
// selects the Chinese texts, every other locale the English ones.
#pragma once

#include <cstdint>
#include <string>

namespace sigdesk
{

constexpr uint16_t kLangChinese = 0x0804;
constexpr uint16_t kLangEnglish = 0x0409;

// Language id of a locale name such as "zh_CN.UTF-8", "en_US", "ja_JP".
uint16_t lcid_from_locale_name(const std::string& name);
// Language id of the process locale (environment, as above).
uint16_t process_lcid();

// The language of the string table: Chinese texts only for 0x0804.
void set_text_language(uint16_t lcid);
uint16_t text_language();
bool english();

// Text of string id; "" for an id the table does not hold.
const char* S(int id);
// The text of id in one language.
const char* S(int id, bool english);

} // namespace sigdesk
