#include "platform/animate_ctrl.h"

#include <QPixmap>

CAnimateCtrl::CAnimateCtrl(QWidget* parent) : QLabel(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    connect(&m_timer, &QTimer::timeout, this, [this] { ShowFrame((m_nFrame + 1) % FrameCount()); });
}

void CAnimateCtrl::Open(std::vector<QImage> frames, int nFrameMs) {
    Close();
    m_frames = std::move(frames);
    if (m_frames.empty())
        return;
    // Like a clip control that does not centre its clip, the control takes the frame's size.
    resize(m_frames.front().size());
    ShowFrame(0);
    m_timer.setInterval(nFrameMs > 0 ? nFrameMs : 100);
    Play();
}

void CAnimateCtrl::Close() {
    m_timer.stop();
    m_frames.clear();
    m_nFrame = 0;
    clear();
}

void CAnimateCtrl::Play() {
    // A single frame is a picture; nothing to step through.
    if (FrameCount() > 1)
        m_timer.start();
}

void CAnimateCtrl::Stop() {
    m_timer.stop();
}

void CAnimateCtrl::ShowFrame(int index) {
    m_nFrame = index;
    setPixmap(QPixmap::fromImage(m_frames[static_cast<size_t>(index)]));
}
