// The Simplified Chinese text table, the same shape as the English one.
import { R2_API_TOKENS_PAGE, R2_STORAGE_DOMAIN } from '../state/r2';
import type { Texts } from './en';

const guide = `# Cloudflare R2 配置指南

## 连接设置

1. 找到 Cloudflare R2 的 S3 API 地址：
   - 在 Cloudflare 控制台中打开存储桶的设置页面
   - 在 "Bucket Details" 下找到 "S3 API" 部分
   - 复制 S3 API 地址，其格式如下：
     \`\`\`
     https://[accountId]${R2_STORAGE_DOMAIN}/[bucketName]
     \`\`\`
     \`Bucket Name\` 和 \`Account ID\` 会自动从该地址中提取。
2. 按以下步骤创建 API 令牌：
   - 前往 R2 API 令牌页面：${R2_API_TOKENS_PAGE}
   - 创建一个至少具有 "Object Read & Write"（对象读写）权限的令牌
   - 将其 "Access Key ID" 复制到 "Access Key" 字段
   - 将其 "Secret Access Key" 复制到 "Secret Key" 字段
3. （可选）填写存储桶的公开访问地址：
   - 如果存储桶绑定了自定义域名，或开启了公开的 r2.dev 地址，请将其填入 "公开访问地址" 字段
   - 已上传文件的链接以此地址开头；没有公开访问地址时，Skiff 复制临时链接，超过设置中的有效期后失效

## 验证与保存

1. 点击 "Check" 按钮测试与存储桶的连接
2. 测试通过后，点击 "Save" 保存配置
`;

export const zh: Texts = {
  addBucket: {
    invalidS3Api: 'S3 API 格式不正确，请参阅帮助',
    howToUse: '如何使用',
    use: guide,
    title: '添加 Cloudflare R2 存储桶',
    cancel: '取消',
    save: '保存',
    addNew: '添加新存储桶',
    labels: {
      s3Api: 'S3 API',
      bucketName: 'Bucket 名称',
      accountId: 'Account ID',
      accessKey: 'Access Key',
      secretKey: 'Secret Key',
      customDomain: '公开访问地址',
      nameTemplate: '命名模板',
    },
    nameTemplateHint: '留空：使用设置中的命名模板',
    duplicate: '账户 {account} 的存储桶 {bucket} 已经添加过了',
    back: '返回表单',
    publicUrlHint: '自定义域名，或存储桶的 https://pub-….r2.dev 地址',
    invalidPublicUrl: '公开访问地址须为不含 "?" 和 "#" 的 http 或 https 地址，例如 https://cdn.example.com',
  },
  common: {
    upload: '上传',
    setting: '设置',
    transfer: '传输',
    collapse: '收起侧边栏',
    expand: '展开侧边栏',
    delete: '删除',
    reorder: '拖动以移动，或按空格键后用方向键移动',
    selectLanguage: '选择语言',
    noBucketWarning: '请先在设置中添加存储桶',
  },
  settings: {
    buckets: '存储桶',
    language: '语言',
    bucketDetails: {
      bucket: '存储桶',
      accountId: '账户 ID',
    },
    defaultBucket: '默认存储桶',
    setDefault: '设为默认',
    deleteQuestion: '从 Skiff 中移除存储桶 {bucket}（账户 {account}）吗？存储桶中的对象不受影响。',
    deleteYes: '移除',
    deleteNo: '保留',
    secretsLost: '已保存的 Secret Key 无法读取（主密钥已损坏或丢失），需要重新输入：请编辑下方标出的每个存储桶，输入 Secret Key，然后检查并保存。',
    secretMissing: '需要重新输入 Secret Key',
  },
  uploadTargetSelector: {
    title: '存储桶',
    placeholder: '选择存储桶',
  },
  textUploader: {
    textPlaceholder: '输入要上传的文本内容',
    filenamePlaceholder: '输入远程文件名',
    textSeparator: '文本内容',
    filenameSeparator: '远程文件名',
  },
  fileUploader: {
    preview: {
      previewFailed: '预览失败',
      filePreview: '文件预览',
      filename: '文件名：',
      remotePath: '远程路径：',
    },
    selectFile: '选择文件',
    selectFolder: '选择文件夹',
    selectClipboard: '选择剪贴板',
    selectNewText: '选择新建文本',
    bucketReadyTip: '您的存储桶已就绪，拖放文件到此，或：',
    uploadStatus: {
      nothing: '暂无内容',
      uploadComplete: '上传完成',
      uploadFailed: '上传失败：',
      cancelled: '已取消',
      waiting: '等待中...',
      copySuccess: '复制成功',
      copyFailed: '复制失败',
      speed: 'MB/s',
      total: '总数',
      page: '页码',
      previous: '上一页',
      next: '下一页',
    },
    upload: {
      globalPath: '全局路径',
      clear: '清空',
      upload: '上传',
      uploading: '上传中...',
      remotePath: '远程路径',
      remoteFilename: '远程文件名',
      uploadFailed: '上传失败，请重试',
    },
  },
  fileDrag: {
    dragHere: '拖动文件到此',
    releaseToConfirm: '松手即可确认',
  },
  tools: {
    getFileDetailsFailed: '获取文件详情失败',
  },
  names: {
    title: '命名',
    template: '命名模板',
    placeholders: '占位符：{dir} {name} {ext} {year} {month} {day} {hour} {minute} {second} {millisecond} {timestamp} {uuid} {random:N} {md5} {sha256} {md5:N} {sha256:N}',
    example: '示例',
    invalid: '{placeholder} 不是下列占位符之一',
    hashFailed: '部分文件无法读取以生成名称，将使用原名称',
  },
  explain: {
    wrongKeys: 'Access Key 或 Secret Key 不正确。',
    noBucket: '该账户下没有这个名称的存储桶。',
    noPermission: '该密钥没有访问此存储桶的权限。',
    clock: '这台电脑的时钟不准，请校准后重试。',
    noConnection: '无法连接到服务：请检查网络、代理和账户 ID。',
    timeout: '服务没有及时应答。',
    unreadable: '服务的应答无法读取。',
    badAddress: '账户 ID 或存储桶名称无法组成地址，请检查。',
  },
  images: {
    title: '图片',
    note: '上传 JPEG、PNG 和 WebP 图片时应用；原文件保持不变。',
    stripMetadata: '移除元数据（位置、相机），不重新编码',
    scaleDown: '缩小到不超过',
    maxWidth: '最大宽度',
    maxHeight: '最大高度',
    pixels: '像素',
    convertWebp: '转换为 WebP',
    quality: '质量（1–100）',
    saved: '节省 {size}',
    failed: '{name} 无法为上传做准备：{error}',
  },
  transfers: {
    title: '传输',
    note: '大文件分块上传，多块同时发送。一次上传最多同时发出这么多请求，由其中的文件共用；设为 1 和 1 时一次只发一个请求。',
    connections: '每批连接数（1–32）',
    partsPerFile: '每个文件同时上传的分块数（1–16）',
  },
  keyChecks: {
    empty: '键为空',
    tooLong: '键超过 1024 字节',
    duplicate: '另一行的键与此相同：后上传的会覆盖先上传的',
    leadingSlash: '键以 "/" 开头',
    doubleSlash: '键中含有 "//"',
    dotSegment: '键中含有 "." 或 ".." 目录，浏览器会从链接中去掉它',
    refused: '第 {rows} 行：键不能为空，也不能超过 1024 字节',
    duplicates: '第 {rows} 行的键与其他行相同，后上传的会覆盖先上传的。仍要上传吗？',
    more: '等另外 {count} 行',
    uploadAnyway: '仍要上传',
    cancel: '取消',
    ownPath: '此行使用自己的路径：全局路径对它不起作用',
  },
  links: {
    formats: { url: 'URL', markdown: 'Markdown', html: 'HTML', bbcode: 'BBCode', custom: '自定义' },
    copyAs: '复制为',
    copyLink: '复制链接',
    copyLinks: '复制本页链接',
    copiedOne: '已复制 1 个链接',
    copiedMany: '已复制 {count} 个链接',
    validFor: '有效期 {duration}',
    durations: { hour: '1 小时', day: '1 天', week: '7 天' },
    temporary: '临时链接',
    noLinks: '本页没有已上传的文件',
    settings: {
      title: '链接',
      format: '链接格式',
      template: '自定义格式',
      templateHint: '{url}、{key}、{name} 和 {ext} 会被替换',
      preview: '示例',
      autoCopy: '上传结束后复制链接',
      validity: '临时链接有效期',
    },
    bucketPublicUrl: '公开访问地址',
    bucketTemporary: '没有公开访问地址：链接为临时链接，有效期 {duration}',
  },
  transfer: {
    title: '传输',
    actions: {
      cancel: '取消',
      cancelAll: '全部取消',
      open: '在浏览器中打开',
      openFailed: '无法打开链接',
      delete: '从存储桶删除',
      deleteQuestion: '从存储桶 {bucket} 删除 {key} 吗？其链接将失效，且无法撤销。',
      deleteYes: '删除',
      deleteNo: '保留',
      deleteFailed: '删除失败：',
      deleted: '已从存储桶删除',
    },
    tabs: {
      all: '全部',
      inProgress: '传输中',
      completed: '已完成',
    },
    interrupted: {
      label: '已中断',
      resume: '继续',
      discard: '放弃',
      startOver: '重新上传',
      fileChanged: '文件在上传中断后已更改，只能从头重新上传。',
      bucketGone: '其存储桶已不再登记，只能放弃此次上传。',
      resumeFailed: '继续上传失败：',
      discardFailed: '放弃失败：',
    },
  },
};
