#pragma once
// CAnimateCtrl: an animation clip control. Shows a clip's frames one after the other in a label,
// silently, looping, from the moment a clip is opened. UI thread only. Mouse clicks pass
// through to the window below, as they do through a static control.
#include <QImage>
#include <QLabel>
#include <QTimer>

#include <vector>

class CAnimateCtrl : public QLabel {
    Q_OBJECT
public:
    explicit CAnimateCtrl(QWidget* parent = nullptr);

    // Takes the clip's frames (all of one size), resizes to them and starts playing; no frames
    // closes the clip.
    void Open(std::vector<QImage> frames, int nFrameMs);
    void Close();
    bool IsOpen() const { return !m_frames.empty(); }
    bool IsPlaying() const { return m_timer.isActive(); }
    int FrameCount() const { return static_cast<int>(m_frames.size()); }
    int CurrentFrame() const { return m_nFrame; }
    void Stop();
    void Play();

private:
    void ShowFrame(int index);

    std::vector<QImage> m_frames;
    QTimer m_timer;
    int m_nFrame = 0;
};
