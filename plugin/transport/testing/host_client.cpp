/*
 * Parses the line a plug-in announces itself with, turns the certificate in it from base64 to DER
 * to PEM, and dials the address it names. Dial chooses between TLS and plaintext by whether the
 * certificate field is empty; CallRaw then sends serialized bytes over such a channel and blocks
 * for the answer.
 */
#include "plugin/transport/testing/host_client.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/byte_buffer.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <charconv>
#include <future>

namespace plugin::transport::testing {

std::optional<HandshakeFields> ParseHandshakeLine(std::string_view line) {
  std::vector<std::string> fields;
  size_t start = 0;
  // The text after the last bar is a field too, even when empty: "1|6|unix|/tmp/s|grpc|" gives six
  // fields, and Dial takes the empty sixth as plaintext.
  while (true) {
    size_t bar = line.find('|', start);
    fields.emplace_back(line.substr(start, bar == std::string_view::npos ? bar : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  if (fields.size() != 6) return std::nullopt;
  HandshakeFields result;
  auto number = [](const std::string& text, int& out) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    // from_chars stops at the first character that is not a digit, so "6x" parses without an error
    // and only the check for the end of the text refuses it.
    return error == std::errc() && end == text.data() + text.size();
  };
  if (!number(fields[0], result.core) || !number(fields[1], result.version)) return std::nullopt;
  result.network = fields[2];
  result.address = fields[3];
  result.protocol = fields[4];
  result.certificate = fields[5];
  return result;
}

std::optional<std::vector<unsigned char>> DecodeBase64Raw(std::string_view text) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Each character carries 6 bits, so 2 or 3 characters past a group of four give 1 or 2 bytes,
  // while a single one is too short for any.
  if (text.size() % 4 == 1) return std::nullopt;
  std::vector<unsigned char> out;
  unsigned bits = 0;
  int count = 0;
  for (char c : text) {
    size_t value = kAlphabet.find(c);
    if (value == std::string_view::npos) return std::nullopt;
    // Only the lowest `count` bits are still unread; older ones may shift out at the top. "TWE"
    // yields 'M' after its second character, 'a' after its third, and leaves 2 zero bits.
    bits = (bits << 6) | static_cast<unsigned>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<unsigned char>((bits >> count) & 0xFF));
    }
  }
  // Left-over bits must be zero, as Go's strict decoder demands.
  if ((bits & ((1u << count) - 1)) != 0) return std::nullopt;
  return out;
}

std::string DerToPem(const std::vector<unsigned char>& der) {
  const unsigned char* in = der.data();
  // d2i_X509 moves the pointer it is given past what it parsed, hence the separate `in`.
  X509* cert = d2i_X509(nullptr, &in, static_cast<long>(der.size()));
  if (cert == nullptr) return "";
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  // `data` points into memory the BIO owns, so it is copied before BIO_free.
  long length = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<size_t>(length));
  BIO_free(bio);
  X509_free(cert);
  return pem;
}

std::shared_ptr<grpc::Channel> Dial(const HandshakeFields& handshake, const Certificate* client) {
  std::string target = (handshake.network == "unix" ? "unix:" : "ipv4:") + handshake.address;
  grpc::ChannelArguments arguments;
  arguments.SetMaxReceiveMessageSize(-1);
  arguments.SetMaxSendMessageSize(-1);
  // Each dial gets a connection of its own, as each host process would.
  arguments.SetInt("grpc.use_local_subchannel_pool", 1);
  if (handshake.certificate.empty()) {
    return grpc::CreateCustomChannel(target, grpc::InsecureChannelCredentials(), arguments);
  }
  grpc::SslCredentialsOptions options;
  if (auto der = DecodeBase64Raw(handshake.certificate)) options.pem_root_certs = DerToPem(*der);
  if (client != nullptr) {
    options.pem_private_key = client->key_pem;
    options.pem_cert_chain = client->cert_pem;
  }
  // The target is a socket path or an IP address; the certificate is checked against this name
  // instead.
  arguments.SetSslTargetNameOverride("localhost");
  return grpc::CreateCustomChannel(target, grpc::SslCredentials(options), arguments);
}

int CallRaw(grpc::Channel& channel, const std::string& method, const std::string& request,
            std::string* response, std::chrono::milliseconds timeout) {
  // shared_from_this needs a channel held by a shared_ptr, as Dial returns it.
  grpc::GenericStub stub(channel.shared_from_this());
  grpc::ClientContext context;
  // The deadline also bounds the wait on the future below, which has no timeout of its own.
  context.set_deadline(std::chrono::system_clock::now() + timeout);
  grpc::Slice slice(request);
  grpc::ByteBuffer request_buffer(&slice, 1);
  grpc::ByteBuffer response_buffer;
  std::promise<grpc::Status> done;
  // The context, buffers and promise live on this stack, so the function must not return before
  // the callback has delivered the status.
  stub.UnaryCall(&context, method, grpc::StubOptions(), &request_buffer, &response_buffer,
                 [&done](grpc::Status status) { done.set_value(status); });
  grpc::Status status = done.get_future().get();
  if (status.ok() && response != nullptr) {
    std::vector<grpc::Slice> slices;
    (void)response_buffer.Dump(&slices);
    response->clear();
    for (const grpc::Slice& piece : slices) {
      response->append(reinterpret_cast<const char*>(piece.begin()), piece.size());
    }
  }
  return status.error_code();
}

}  // namespace plugin::transport::testing
