// The library's conventions, checked against the scriptable stand-in.
#include "conformance.h"

#include "kvkern/fake.h"

namespace
{

class FakeLibrary : public kvkern::conformance::Implementation
{
  public:
    void start(bool with_boards) override
    {
        kvkern::fake::Config config;
        config.max_cic = 4;
        if (!with_boards)
            config.max_boards = 0;
        kvkern::fake::reset(config);
    }
    void stop() override { kvkern::fake::reset(); }
    void run_for(int ms) override { kvkern::fake::advance(ms); }
};

std::unique_ptr<kvkern::conformance::Implementation> make_fake()
{
    return std::make_unique<FakeLibrary>();
}

} // namespace

using kvkern::conformance::KvkernConformance;

INSTANTIATE_TEST_SUITE_P(Fake, KvkernConformance, ::testing::Values(&make_fake));
