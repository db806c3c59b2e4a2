// The device's last-error string.
#include "core/LastError.h"

VOID LastErrorAppend(PDEVICE_EXTENSION pdx, PCWSTR text)
{
    UNICODE_STRING* s = &pdx->LastError;
    if (!s->Buffer || !text)
        return;
    if (NT_SUCCESS(RtlAppendUnicodeToString(s, text)))
        return;
    // Cut what does not fit, keeping the terminating NUL inside the buffer.
    USHORT room = USHORT((s->MaximumLength - s->Length) / sizeof(WCHAR));
    size_t i = 0;
    while (i < room && text[i])
    {
        s->Buffer[s->Length / sizeof(WCHAR)] = text[i++];
        s->Length = USHORT(s->Length + sizeof(WCHAR));
    }
    s->Buffer[s->Length / sizeof(WCHAR)] = 0;
}

VOID BSetLastError(PDEVICE_EXTENSION pDevExt, PCWSTR pszText)
{
    if (pDevExt == nullptr || pDevExt->LastError.Buffer == nullptr)
        return;
    pDevExt->LastError.Length = 0;
    LastErrorAppend(pDevExt, pszText);
}
