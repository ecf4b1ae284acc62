#include "soundlib/src/OggHeaderCheck.h"

OggHeaderCheck::~OggHeaderCheck()
{
    Stop();
}

void OggHeaderCheck::Start(uint32_t serial)
{
    Stop();
    ogg_stream_init(&m_stream, (int)serial);
    vorbis_info_init(&m_info);
    vorbis_comment_init(&m_comment);
    m_headers = 0;
    m_checking = true;
}

bool OggHeaderCheck::Page(ogg_page* page)
{
    if (ogg_stream_pagein(&m_stream, page) != 0)
        return false;
    ogg_packet packet;
    for (int got; m_headers < 3 && (got = ogg_stream_packetout(&m_stream, &packet)) != 0;) {
        if (got < 0 || vorbis_synthesis_headerin(&m_info, &m_comment, &packet) != 0)
            return false;
        m_headers++;
    }
    if (m_headers == 3)
        Stop();
    return true;
}

void OggHeaderCheck::Stop()
{
    if (!m_checking)
        return;
    ogg_stream_clear(&m_stream);
    vorbis_comment_clear(&m_comment);
    vorbis_info_clear(&m_info);
    m_checking = false;
}
