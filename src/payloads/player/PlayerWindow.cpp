#include "payloads/player/PlayerWindow.h"

#include "shared/UntrustedText.h"

#include <QAudioOutput>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMediaMetaData>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <algorithm>

namespace melvaro::payloads {

namespace {

constexpr int kDefaultVolume = 70;

QString clock(qint64 ms) {
    const qint64 seconds = qMax<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Where the open dialogs start. A folder that does not exist would be
// taken for a file name to fill in.
QString musicFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    return QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

// A tag as the file gives it, fit to show: no invisible or control
// characters, one line, not too long.
QString cleanTag(const QString& tag) {
    constexpr qsizetype kLongestTag = 256;
    QString text = WithoutFormatCharacters(tag);
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control) {
            c = QLatin1Char(' ');
        }
    }
    return text.simplified().left(kLongestTag);
}

QPushButton* makeButton(const QString& text, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}

} // namespace

PlayerWindow::PlayerWindow(QWidget* parent)
    : QWidget(parent), player_(new QMediaPlayer(this)), output_(new QAudioOutput(this)),
      title_(new QLabel(QStringLiteral("未在播放"), this)),
      time_(new QLabel(QStringLiteral("00:00 / 00:00"), this)),
      seek_(new QSlider(Qt::Horizontal, this)), volume_(new QSlider(Qt::Horizontal, this)),
      playPause_(makeButton(QStringLiteral("播放"), QStringLiteral("playPause"), this)),
      previous_(makeButton(QStringLiteral("上一首"), QStringLiteral("previous"), this)),
      next_(makeButton(QStringLiteral("下一首"), QStringLiteral("next"), this)),
      list_(new QListWidget(this)), status_(new QLabel(this)), loader_(player_) {
    setWindowTitle(QStringLiteral("Sorvane 音乐播放器"));
    setWindowIcon(ProgramIcon());
    setAcceptDrops(true);
    resize(520, 560);

    title_->setObjectName(QStringLiteral("title"));
    time_->setObjectName(QStringLiteral("time"));
    seek_->setObjectName(QStringLiteral("seek"));
    volume_->setObjectName(QStringLiteral("volume"));
    list_->setObjectName(QStringLiteral("playlist"));
    status_->setObjectName(QStringLiteral("status"));
    QFont titleFont = title_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleFont.setBold(true);
    title_->setFont(titleFont);
    title_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status_->setWordWrap(true);
    status_->setStyleSheet(QStringLiteral("color: #B00020;"));
    volume_->setRange(0, 100);
    volume_->setValue(kDefaultVolume);
    volume_->setMaximumWidth(120);
    output_->setVolume(kDefaultVolume / 100.0F);
    player_->setAudioOutput(output_);

    auto* openFilesButton =
        makeButton(QStringLiteral("打开文件…"), QStringLiteral("openFiles"), this);
    auto* openFolderButton =
        makeButton(QStringLiteral("打开文件夹…"), QStringLiteral("openFolder"), this);
    auto* clearButton = makeButton(QStringLiteral("清空列表"), QStringLiteral("clear"), this);

    auto* seekRow = new QHBoxLayout;
    seekRow->addWidget(seek_, 1);
    seekRow->addWidget(time_);
    auto* controls = new QHBoxLayout;
    controls->addWidget(previous_);
    controls->addWidget(playPause_);
    controls->addWidget(next_);
    controls->addStretch();
    controls->addWidget(new QLabel(QStringLiteral("音量"), this));
    controls->addWidget(volume_);
    auto* files = new QHBoxLayout;
    files->addWidget(openFilesButton);
    files->addWidget(openFolderButton);
    files->addStretch();
    files->addWidget(clearButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title_);
    layout->addLayout(seekRow);
    layout->addLayout(controls);
    layout->addWidget(list_, 1);
    layout->addWidget(status_);
    layout->addLayout(files);

    connect(openFilesButton, &QPushButton::clicked, this, &PlayerWindow::openFiles);
    connect(openFolderButton, &QPushButton::clicked, this, &PlayerWindow::openFolder);
    connect(clearButton, &QPushButton::clicked, this, [this] {
        loader_.load({});
        playlist_.clear();
        tagTitle_.clear();
        artists_.clear();
        album_.clear();
        title_->setText(QStringLiteral("未在播放"));
        showStatus({});
        refreshList();
        showTimes();
    });
    connect(playPause_, &QPushButton::clicked, this, &PlayerWindow::togglePlay);
    connect(previous_, &QPushButton::clicked, this, &PlayerWindow::playPrevious);
    connect(next_, &QPushButton::clicked, this, &PlayerWindow::playNext);
    connect(list_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { playIndex(list_->row(item)); });
    connect(volume_, &QSlider::valueChanged, this, [this](int value) {
        output_->setVolume(static_cast<float>(value) / 100.0F);
        emit changed();
    });
    connect(seek_, &QSlider::sliderPressed, this, [this] { userSeeking_ = true; });
    connect(seek_, &QSlider::sliderReleased, this, [this] {
        userSeeking_ = false;
        seekTo(seek_->value());
    });
    connect(player_, &QMediaPlayer::durationChanged, this, [this](qint64 duration) {
        seek_->setRange(0, static_cast<int>(qMin<qint64>(duration, INT_MAX)));
        showTimes();
    });
    connect(player_, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        if (!userSeeking_) {
            seek_->setValue(static_cast<int>(qMin<qint64>(position, INT_MAX)));
        }
        showTimes();
    });
    connect(player_, &QMediaPlayer::playbackStateChanged, this, &PlayerWindow::onStateChanged);
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, &PlayerWindow::onStatusChanged);
    connect(player_, &QMediaPlayer::errorOccurred, this, &PlayerWindow::onError);
    connect(player_, &QMediaPlayer::metaDataChanged, this, &PlayerWindow::onMetaData);
    connect(player_, &QMediaPlayer::tracksChanged, this, &PlayerWindow::onMetaData);
    connect(&loader_, &TrackLoader::openFailed, this,
            [this](const QString& reason) { onError(QMediaPlayer::ResourceError, reason); });
    refreshList();
}

void PlayerWindow::addPaths(const QStringList& paths) {
    const int first = playlist_.size();
    const int added = playlist_.add(paths);
    refreshList();
    if (added == 0) {
        showStatus(QStringLiteral("没有找到可以添加的音乐文件。"));
        return;
    }
    showStatus({});
    if (player_->playbackState() != QMediaPlayer::PlayingState) {
        playIndex(first);
    }
}

void PlayerWindow::playIndex(int index) {
    startTrack(index, false);
}

void PlayerWindow::startTrack(int index, bool keepStatus) {
    if (index < 0 || index >= playlist_.size()) {
        return;
    }
    playlist_.setCurrent(index);
    const QString path = playlist_.at(index);
    list_->setCurrentRow(index);
    failureShown_ = false;
    tagTitle_.clear();
    artists_.clear();
    album_.clear();
    title_->setText(title());
    if (!keepStatus) {
        showStatus({});
    }
    loader_.load(path);
    emit changed();
}

void PlayerWindow::togglePlay() {
    if (player_->playbackState() == QMediaPlayer::PlayingState) {
        pause();
    } else {
        play();
    }
}

void PlayerWindow::play() {
    // A track asked for (or a stop) still waiting counts as what plays.
    if (player_->source().isEmpty() || loader_.waiting()) {
        playIndex(playlist_.current() >= 0 ? playlist_.current() : 0);
    } else if (player_->playbackState() != QMediaPlayer::PlayingState) {
        player_->play();
    }
}

void PlayerWindow::pause() {
    if (player_->playbackState() == QMediaPlayer::PlayingState) {
        player_->pause();
    }
}

void PlayerWindow::stop() {
    // The track is unloaded, which the loader does safely while one loads
    // (player_->stop() seeks, which a loading track can hang on); play()
    // then starts the current entry from its start.
    loader_.load({});
}

bool PlayerWindow::seekTo(qint64 ms) {
    if (player_->mediaStatus() == QMediaPlayer::LoadingMedia || loader_.waiting() ||
        !player_->isSeekable()) {
        return false;
    }
    const qint64 to = std::clamp<qint64>(ms, 0, qMax<qint64>(0, player_->duration()));
    player_->setPosition(to);
    emit seeked(to);
    return true;
}

int PlayerWindow::volume() const {
    return volume_->value();
}

void PlayerWindow::setVolume(int percent) {
    volume_->setValue(std::clamp(percent, 0, 100));
}

QString PlayerWindow::title() const {
    if (!tagTitle_.isEmpty()) {
        return tagTitle_;
    }
    const int index = playlist_.current();
    return index >= 0 ? cleanTag(QFileInfo(playlist_.at(index)).completeBaseName()) : QString();
}

QStringList PlayerWindow::artists() const {
    return artists_;
}

QString PlayerWindow::album() const {
    return album_;
}

void PlayerWindow::onMetaData() {
    if (loader_.waiting() || playlist_.current() < 0) {
        return; // about the track the one waiting replaces
    }
    const QMediaMetaData tags = player_->metaData();
    // Ogg files keep their tags with the stream, which FFmpeg's player
    // gives as the audio track's only.
    const QList<QMediaMetaData> tracks = player_->audioTracks();
    const QMediaMetaData track = tracks.value(qMax(0, player_->activeAudioTrack()));
    const auto tag = [&tags, &track](QMediaMetaData::Key key) {
        const QString value = tags.stringValue(key);
        return cleanTag(value.isEmpty() ? track.stringValue(key) : value);
    };
    tagTitle_ = tag(QMediaMetaData::Title);
    album_ = tag(QMediaMetaData::AlbumTitle);
    artists_.clear();
    for (const auto key : {QMediaMetaData::ContributingArtist, QMediaMetaData::AlbumArtist}) {
        const QString artist = tag(key);
        if (!artist.isEmpty() && !artists_.contains(artist)) {
            artists_ << artist;
        }
    }
    title_->setText(title());
    emit changed();
}

void PlayerWindow::playNext() {
    playIndex(playlist_.nextIndex());
}

void PlayerWindow::playPrevious() {
    playIndex(playlist_.previousIndex());
}

QString PlayerWindow::statusText() const {
    return status_->text();
}

// Qt's own dialogs, not the desktop's: those speak the desktop's language,
// these the program's Chinese (shared/Translations.h).
void PlayerWindow::openFiles() {
    QFileDialog dialog(this, QStringLiteral("打开音乐文件"), musicFolder(),
                       QStringLiteral("音乐文件 (*.mp3 *.flac *.ogg *.oga *.opus *.wav *.m4a *.aac "
                                      "*.wma *.ape *.mka *.aiff *.aif *.mp2 *.wv);;所有文件 (*)"));
    dialog.setObjectName(QStringLiteral("openFilesDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        addPaths(dialog.selectedFiles());
    }
}

void PlayerWindow::openFolder() {
    QFileDialog dialog(this, QStringLiteral("打开音乐文件夹"), musicFolder());
    dialog.setObjectName(QStringLiteral("openFolderDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        addPaths({dialog.selectedFiles().constFirst()});
    }
}

void PlayerWindow::refreshList() {
    list_->clear();
    for (const QString& path : playlist_.files()) {
        auto* item = new QListWidgetItem(QFileInfo(path).fileName(), list_);
        item->setToolTip(QDir::toNativeSeparators(path));
    }
    list_->setCurrentRow(playlist_.current());
    const bool any = !playlist_.isEmpty();
    playPause_->setEnabled(any);
    previous_->setEnabled(any);
    next_->setEnabled(any);
    emit changed();
}

void PlayerWindow::showTimes() {
    time_->setText(clock(player_->position()) + QStringLiteral(" / ") + clock(player_->duration()));
}

void PlayerWindow::onStateChanged(QMediaPlayer::PlaybackState state) {
    playPause_->setText(state == QMediaPlayer::PlayingState ? QStringLiteral("暂停")
                                                            : QStringLiteral("播放"));
}

void PlayerWindow::onStatusChanged(QMediaPlayer::MediaStatus status) {
    if (loader_.waiting()) {
        return; // about the track that the one waiting replaces
    }
    if (status == QMediaPlayer::EndOfMedia) {
        playNext();
    } else if (status == QMediaPlayer::InvalidMedia) {
        // Stopped here, not on the error: that comes while the media still loads.
        player_->stop();
        if (!failureShown_) {
            onError(QMediaPlayer::FormatError, {});
        }
    }
}

void PlayerWindow::skipFailed(int index) {
    // Only if nothing else was chosen since, and once per failed entry: a
    // track can fail with an error and again with its status.
    if (playlist_.current() == index && !loader_.waiting() && playlist_.nextIndex() >= 0) {
        startTrack(playlist_.nextIndex(), true);
    }
}

void PlayerWindow::onError(QMediaPlayer::Error error, const QString& text) {
    // The error of a track already replaced by a newer request is not shown.
    if (error == QMediaPlayer::NoError || loader_.waiting()) {
        return;
    }
    const int index = playlist_.current();
    const QString name = index >= 0 ? QFileInfo(playlist_.at(index)).fileName() : QString();
    const QString reason = error == QMediaPlayer::FormatError
                               ? QStringLiteral("文件已损坏，或是系统不支持的格式")
                               : QStringLiteral("无法读取或解码");
    failureShown_ = true;
    const bool skipping = playlist_.nextIndex() >= 0;
    showStatus(
        QStringLiteral("无法播放“%1”：%2。%3")
            .arg(name, reason, skipping ? QStringLiteral("已跳过，播放下一首。") : QString()));
    // The decoder's own words, for those who want the detail.
    status_->setToolTip(text);
    if (index >= 0 && index < list_->count()) {
        list_->item(index)->setForeground(QColor(0xB0, 0x00, 0x20));
    }
    // One bad file does not end a folder's playback. Queued: a file that
    // cannot even be opened fails inside playIndex(), and a folder of them
    // would otherwise recurse once per file.
    if (skipping) {
        QMetaObject::invokeMethod(
            this, [this, index] { skipFailed(index); }, Qt::QueuedConnection);
    }
}

void PlayerWindow::showStatus(const QString& text) {
    status_->setText(text);
    status_->setVisible(!text.isEmpty());
}

void PlayerWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void PlayerWindow::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            paths << url.toLocalFile();
        }
    }
    if (!paths.isEmpty()) {
        addPaths(paths);
        event->acceptProposedAction();
    }
}

QIcon PlayerWindow::ProgramIcon() {
    // A white note on a rounded teal square.
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x0E, 0x8C, 0x8C));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 14, 14);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(14, 38, 16, 12));
    p.drawEllipse(QRectF(34, 34, 16, 12));
    p.drawRect(QRectF(26, 14, 4, 30));
    p.drawRect(QRectF(46, 10, 4, 30));
    QPainterPath beam;
    beam.moveTo(26, 14);
    beam.lineTo(50, 10);
    beam.lineTo(50, 18);
    beam.lineTo(26, 22);
    beam.closeSubpath();
    p.drawPath(beam);
    p.end();
    return QIcon(pixmap);
}

} // namespace melvaro::payloads
