# install_terraform_provider(TARGET NAMESPACE VERSION COMPONENT): installs a
# provider program where Terraform's unpacked filesystem mirror looks for it,
# <host>/<namespace>/freeipa/<version>/<os>_<arch>/terraform-provider-freeipa_v<version>,
# under the component of that name.
string(TOLOWER "${CMAKE_SYSTEM_NAME}" TERRAFORM_PROVIDER_OS)
set(TERRAFORM_PROVIDER_ARCH "${CMAKE_SYSTEM_PROCESSOR}")
# Terraform names platforms as Go does.
if(TERRAFORM_PROVIDER_ARCH MATCHES "^(x86_64|AMD64)$")
  set(TERRAFORM_PROVIDER_ARCH amd64)
elseif(TERRAFORM_PROVIDER_ARCH MATCHES "^(aarch64|arm64)$")
  set(TERRAFORM_PROVIDER_ARCH arm64)
endif()

function(install_terraform_provider target namespace version component)
  install(PROGRAMS $<TARGET_FILE:${target}>
    DESTINATION registry.terraform.io/${namespace}/freeipa/${version}/${TERRAFORM_PROVIDER_OS}_${TERRAFORM_PROVIDER_ARCH}
    RENAME terraform-provider-freeipa_v${version}
    COMPONENT ${component})
endfunction()
